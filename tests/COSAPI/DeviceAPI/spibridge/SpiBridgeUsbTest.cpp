/* The USB-to-SPI bridge connected through COSAPI_Connect to its simulator
 * on an emulated USB device: the bytes each SPI operation puts on the wire,
 * what comes back, and the refusals. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/DeviceAPI/DevAPI_USBMockSPI.h"
#include "COSAPI/DeviceAPI/SPIAPI_WBFFPModule.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "COSAPI/Factory/COSInstance.h"
#include "sim/spibridge/SpiBridgeSim.h"
#include "sim/usb/UsbTestbed.h"

namespace {

using Bytes = std::vector<uint8_t>;
using cosapi::sim::SpiBridgeSim;

// The cos type selects the bridge classes when connecting.
constexpr _COSAPI_COSTYPE kBridgeType = 141;
constexpr uint16_t kBridgeProduct = 0x0F16;

class SpiBridge : public ::testing::Test
{
protected:
	// The simulated bridge is attached to the emulated bus as a vendor-class device under the
	// maker's vendor id, then opened through the public connect call.
	void SetUp() override
	{
		// Without the umockdev redirection, SetUp stops here.
		ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
		bed.addDevice(cosapi::sim::UsbDeviceDesc::vendorClass(COSAPI_USB_VID_MAKER,
								      kBridgeProduct, 5),
			      &sim);
		_COSAPI_ENUM_ELEMENT e;
		std::memset(&e, 0, sizeof(e));
		e.costype = kBridgeType;
		std::snprintf(e.path, sizeof(e.path), "0001:0005:00");
		ASSERT_EQ(COSAPI_Connect(&e, nullptr, &connection), COS_OK);
		spi = connection->instance->spiAPI();
		ASSERT_NE(spi, nullptr);
		handle = connection->deviceHandle;
	}
	void TearDown() override
	{
		// TearDown disconnects only when a connection exists, then requires that the simulator saw
		// no malformed frame.
		if (connection) {
			EXPECT_EQ(COSAPI_DisConnect(connection, nullptr), COS_OK);
		}
		EXPECT_EQ(sim.malformed(), 0u);
	}

	Bytes lastWrite() const
	{
		const auto writes = sim.writes();
		// An empty result means nothing was written.
		return writes.empty() ? Bytes() : writes.back();
	}

	SpiBridgeSim sim;
	cosapi::sim::UsbTestbed bed;
	_COSAPIContext *connection = nullptr;
	SPIAPI *spi = nullptr;
	void *handle = nullptr;
};

TEST_F(SpiBridge, BundleHoldsTheBridgeClasses)
{
	// The bundle holds the mock device class and the WBF SPI class, but no fingerprint API. Device
	// information flag 0x8 is refused.
	const COSInstance &bundle = *connection->instance;
	ASSERT_NE(bundle.devAPI(), nullptr);
	EXPECT_EQ(typeid(*bundle.devAPI()), typeid(DevAPI_USBMockSPI));
	EXPECT_EQ(typeid(*spi), typeid(SPIAPI_WBFFPModule));
	EXPECT_EQ(bundle.fpAPI(), nullptr);
	_COSAPI_DevInfo info;
	EXPECT_EQ(COSAPI_GetDeviceInfo(connection, nullptr, 0x8, &info), COS_NOT_SUPPORTED);
}

TEST_F(SpiBridge, LineCommandsAreSingleBytesWithoutReply)
{
	struct Case {
		bool chipSelect;
		unsigned char level;
		Bytes wire;
		bool lineHigh;
	};
	// Any nonzero level counts as high, so 255, 2 and 0x80 send what 1 sends. Reset uses 91/92 and
	// chip select uses 93/94.
	const Case cases[] = {
		{ false, 0, { 0x91 }, false }, { false, 1, { 0x92 }, true },
		{ false, 255, { 0x92 }, true }, { false, 2, { 0x92 }, true },
		{ true, 0, { 0x93 }, false },
		{ true, 1, { 0x94 }, true },   { true, 0x80, { 0x94 }, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "cs " << c.chipSelect << " level " << int(c.level));
		const size_t before = sim.writes().size();
		const COSRet ret = c.chipSelect ? spi->setCS(handle, nullptr, c.level)
						: spi->sensorSetReset(handle, nullptr, c.level);
		ASSERT_EQ(ret, COS_OK);
		// Each line command is exactly one write, and no reply is read.
		ASSERT_EQ(sim.writes().size(), before + 1);
		EXPECT_EQ(lastWrite(), c.wire);
		EXPECT_EQ(c.chipSelect ? sim.chipSelect() : sim.resetLine(), c.lineHigh);
	}
}

TEST_F(SpiBridge, WriteReadAndInterruptLevel)
{
	const Bytes sent = { 0x11, 0x22, 0x33 };
	ASSERT_EQ(spi->spiWrite(handle, nullptr, sent.data(), sent.size()), COS_OK);
	// A write frame is A1, a two-byte big-endian length (00 03 for 3 bytes), then the data.
	EXPECT_EQ(lastWrite(), (Bytes{ 0xA1, 0x00, 0x03, 0x11, 0x22, 0x33 }));
	EXPECT_EQ(sim.sensorReceived(), sent);

	Bytes sensor(300);
	for (size_t i = 0; i < sensor.size(); ++i)
		sensor[i] = static_cast<uint8_t>(i * 7 + 3);
	sim.setSensorOutput(sensor);
	Bytes got(256, 0);
	size_t length = got.size();
	ASSERT_EQ(spi->spiRead(handle, nullptr, got.data(), &length), COS_OK);
	// A read of 256 bytes sends A2 with 0x0100 as the count.
	EXPECT_EQ(lastWrite(), (Bytes{ 0xA2, 0x01, 0x00 }));
	ASSERT_EQ(length, 256u);
	EXPECT_EQ(got, Bytes(sensor.begin(), sensor.begin() + 256));

	/* Only 44 bytes left: the bridge hands back what it has. */
	length = got.size();
	ASSERT_EQ(spi->spiRead(handle, nullptr, got.data(), &length), COS_OK);
	// 300 bytes minus the 256 already read leaves 44.
	EXPECT_EQ(length, 44u);
	EXPECT_EQ(Bytes(got.begin(), got.begin() + 44), Bytes(sensor.begin() + 256, sensor.end()));

	sim.setIntLevel(1);
	unsigned char level = 0xEE;
	ASSERT_EQ(spi->getIntLevel(handle, nullptr, &level), COS_OK);
	// The interrupt-level query is A3 00 01, and the reply byte becomes the level.
	EXPECT_EQ(lastWrite(), (Bytes{ 0xA3, 0x00, 0x01 }));
	EXPECT_EQ(level, 1);
}

TEST_F(SpiBridge, ReadLengthHandling)
{
	sim.setSensorOutput(Bytes(16, 0x5A));
	/* No buffer: the whole exchange, only the count read comes back. */
	size_t length = 20;
	ASSERT_EQ(spi->spiRead(handle, nullptr, nullptr, &length), COS_OK);
	EXPECT_EQ(length, 16u);
	// Asking for 20 bytes sends 0x0014. With no buffer, the length still reports the 16 bytes
	// read.
	EXPECT_EQ(lastWrite(), (Bytes{ 0xA2, 0x00, 0x14 }));

	/* A reply longer than the room the caller gave. */
	sim.setRawReply({ 0x00, 1, 2, 3, 4 });
	unsigned char small[2] = {};
	length = sizeof(small);
	// A status plus 4 bytes does not fit in 2 bytes of room.
	EXPECT_EQ(spi->spiRead(handle, nullptr, small, &length), COS_BUFFER_TOO_SMALL);

	/* Status alone: nothing read. */
	sim.setRawReply({ 0x00 });
	unsigned char buffer[8];
	length = sizeof(buffer);
	ASSERT_EQ(spi->spiRead(handle, nullptr, buffer, &length), COS_OK);
	EXPECT_EQ(length, 0u);

	/* A count that does not fit the 16-bit field is refused, not cut to 0. */
	const size_t before = sim.writes().size();
	// 0x10000 does not fit the 16-bit count. The argument checks that follow are also refused
	// before any write.
	length = 0x10000;
	EXPECT_EQ(spi->spiRead(handle, nullptr, nullptr, &length), COS_DATA_LEN_ERROR);
	EXPECT_EQ(spi->spiRead(handle, nullptr, buffer, nullptr), COS_ARGUMENTBAD);
	EXPECT_EQ(spi->spiWrite(handle, nullptr, nullptr, 3), COS_ARGUMENTBAD);
	EXPECT_EQ(spi->spiWrite(handle, nullptr, buffer, 0), COS_ARGUMENTBAD);
	const Bytes tooLong(0x10000, 0xA5);
	EXPECT_EQ(spi->spiWrite(handle, nullptr, tooLong.data(), tooLong.size()),
		  COS_DATA_LEN_ERROR);
	EXPECT_EQ(spi->getIntLevel(handle, nullptr, nullptr), COS_ARGUMENTBAD);
	EXPECT_EQ(sim.writes().size(), before);
}

TEST_F(SpiBridge, BridgeStatusesAndShortReplies)
{
	struct Case {
		uint8_t status;
		COSRet expected;
	};
	// Bridge status 1 maps to a run failure, 2 to a time-out, and any other value such as 0x7F to
	// COS_UNKOWN. In each case a read leaves the caller's length at 4.
	const Case cases[] = { { 1, COS_DEV_RUN_COMMAND_FAIL },
			       { 2, COS_DEV_TIMEOUT },
			       { 0x7F, COS_UNKOWN } };
	const Bytes data = { 0x01 };
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "status " << int(c.status));
		sim.setStatus(c.status);
		EXPECT_EQ(spi->spiWrite(handle, nullptr, data.data(), data.size()), c.expected);
		unsigned char level = 0;
		EXPECT_EQ(spi->getIntLevel(handle, nullptr, &level), c.expected);
		size_t length = 4;
		unsigned char buffer[4];
		EXPECT_EQ(spi->spiRead(handle, nullptr, buffer, &length), c.expected);
		EXPECT_EQ(length, 4u);
	}
	sim.setStatus(0);

	/* A status without the level byte. */
	sim.setRawReply({ 0x00 });
	unsigned char level = 0x42;
	// A status with no level byte is invalid, and the caller's byte keeps 0x42.
	EXPECT_EQ(spi->getIntLevel(handle, nullptr, &level), COS_RECEIVE_DATA_INVALID);
	EXPECT_EQ(level, 0x42);
}

TEST(SpiBridgeWithoutTransport, RefusesEveryOperationButOpening)
{
	// Without a transport, each SPI operation returns COS_BASEAPI_INVALID.
	SPIAPI_WBFFPModule spi(nullptr);
	unsigned char byte = 0;
	size_t length = 1;
	EXPECT_EQ(spi.sensorSetReset(nullptr, nullptr, 0), COS_BASEAPI_INVALID);
	EXPECT_EQ(spi.setCS(nullptr, nullptr, 1), COS_BASEAPI_INVALID);
	EXPECT_EQ(spi.spiWrite(nullptr, nullptr, &byte, 1), COS_BASEAPI_INVALID);
	EXPECT_EQ(spi.spiRead(nullptr, nullptr, &byte, &length), COS_BASEAPI_INVALID);
	EXPECT_EQ(spi.getIntLevel(nullptr, nullptr, &byte), COS_BASEAPI_INVALID);

	DevAPI_USBMockSPI dev(nullptr);
	const unsigned char path[] = "bridge";
	// The device class still opens with no handle, but reports no supported information.
	EXPECT_EQ(dev.initdevice(nullptr, nullptr, path, sizeof(path)), COS_OK);
	uint32_t mask = 0;
	EXPECT_EQ(dev.getSupportedDevInfo(&mask), COS_NOT_SUPPORTED);
}

} /* namespace */
