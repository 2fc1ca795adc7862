/* The serial kind reached through the I/O dispatcher, as the command
 * channels use it: a write call, then read calls piece by piece. */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "SerialTestContext.h"
#include "sim/serial/LineClock.h"
#include "sim/serial/PtyDevice.h"

namespace {

constexpr uint32_t kSerialKind = 20;

TEST(SerialDispatch, WriteThenReadPieceByPiece)
{
	/* Time stands still: the reads wait until the bytes are there. */
	cosapi::sim::LineClock clock;
	cosapi::sim::PtyDevice dev;
	DevEnumRecord record;
	std::memset(&record, 0, sizeof(record));
	record.devType = kSerialKind;
	std::strncpy(record.path, dev.path().c_str(), sizeof(record.path) - 1);

	_deviceContext ctx = serialtest::lineContext(57600, 0, 3, 0, 0);
	DevHandle *handle = nullptr;
	ASSERT_EQ(DeviceIo_Connect_Ex(&record, &ctx, &handle), DEVIO_OK);
	ASSERT_NE(handle, nullptr);
	EXPECT_EQ(handle->devType, kSerialKind);
	struct termios line = dev.lineSettings();
	EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B57600));

	const std::vector<uint8_t> request = { 0xEF, 0x01, 0x00, 0x00, 0x00, 0x01 };
	ctx.mode = DEVIO_MODE_WRITE_ONLY;
	ASSERT_EQ(DeviceIo_SendCmd_Ex(handle, &ctx, request.data(), request.size(), nullptr, nullptr),
		  DEVIO_OK);
	EXPECT_EQ(dev.read(request.size(), 10000), request);

	/* A reply read as a header first, then its body. */
	ASSERT_TRUE(dev.write({ 0xEF, 0x01, 0x00, 0x03, 0xAA, 0xBB, 0xCC }));
	ctx.mode = DEVIO_MODE_READ_ONLY;
	ctx.hasTimeout = 1;
	ctx.timeout = 1000;
	unsigned char header[4];
	size_t length = sizeof(header);
	ASSERT_EQ(DeviceIo_SendCmd_Ex(handle, &ctx, nullptr, 0, header, &length), DEVIO_OK);
	EXPECT_EQ(std::vector<uint8_t>(header, header + 4),
		  (std::vector<uint8_t>{ 0xEF, 0x01, 0x00, 0x03 }));
	unsigned char body[3];
	length = header[3];
	ASSERT_EQ(DeviceIo_SendCmd_Ex(handle, &ctx, nullptr, 0, body, &length), DEVIO_OK);
	EXPECT_EQ(std::vector<uint8_t>(body, body + 3), (std::vector<uint8_t>{ 0xAA, 0xBB, 0xCC }));

	EXPECT_EQ(DeviceIo_Reset_Ex(handle, &ctx, nullptr, nullptr), DEVIO_OK);
	EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, &ctx), DEVIO_OK);
}

} /* namespace */
