/* The mock-SPI adapter over a recording transport: the mode of each phase,
 * the bytes written and the reply read back. */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../TestBytes.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/BaseAPIEx_USBMockSPI.h"
#include "COSAPI/CommandChannel/CmdSet_Simplest.h"
#include "COSAPI/CommandChannel/ProtocalParam_USBMockSPI.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

namespace {

using channeltest::Bytes;
using channeltest::hex;

constexpr uint32_t kRecordingKind = 93 + 200;

struct Transfer {
	uint32_t mode;
	Bytes input;
};

std::vector<Transfer> g_transfers;
Bytes g_reply;
DeviceIoRet g_result = DEVIO_OK;

DeviceIoRet connectRecording(const char *, _deviceContext *, void **transport)
{
	static int token;
	*transport = &token;
	return DEVIO_OK;
}

DeviceIoRet disconnectRecording(void *, _deviceContext *)
{
	return DEVIO_OK;
}

DeviceIoRet sendRecording(void *, _deviceContext *ctx, const unsigned char *input,
			  size_t inputLength, unsigned char *output, size_t *outputLength)
{
	g_transfers.push_back({ ctx ? ctx->mode : 0u,
				input ? Bytes(input, input + inputLength) : Bytes() });
	if (g_result != DEVIO_OK)
		return g_result;
	if (ctx && ctx->mode == DEVIO_MODE_READ_ONLY) {
		if (!output || !outputLength || *outputLength < g_reply.size())
			return DEVIO_ARGUMENTBAD;
		if (!g_reply.empty())
			std::memcpy(output, g_reply.data(), g_reply.size());
		*outputLength = g_reply.size();
	}
	return DEVIO_OK;
}

const DevFuncList kRecordingFuncs = { nullptr, connectRecording, disconnectRecording,
				      sendRecording, nullptr };

class MockSpiAdapter : public ::testing::Test
{
protected:
	void SetUp() override
	{
		g_transfers.clear();
		g_reply.clear();
		g_result = DEVIO_OK;
		ASSERT_EQ(DeviceIo_AddUserDeviceType(kRecordingKind, &kRecordingFuncs), DEVIO_OK);
		DevEnumRecord record{};
		record.devType = kRecordingKind;
		std::strcpy(record.path, "bridge");
		ASSERT_EQ(DeviceIo_Connect_Ex(&record, nullptr, &handle), DEVIO_OK);
	}
	void TearDown() override
	{
		if (handle) {
			EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_OK);
		}
		DeviceIo_DeleteUserDeviceType(kRecordingKind);
	}

	DevHandle *handle = nullptr;
	BaseAPIEx_USBMockSPI adapter;
	ProtocalParam_USBMockSPI param;
};

TEST_F(MockSpiAdapter, WriteThenReadAreSeparateTransfers)
{
	const Bytes data = hex("0A0B0C");
	CmdSet_Simplest request;
	ASSERT_EQ(request.compose(0x42, data.data(), data.size()), COS_OK);
	ASSERT_EQ(adapter.sendOutput(handle, nullptr, nullptr, nullptr, &param, &request), COS_OK);

	g_reply = hex("00 1122");
	CmdSet_Simplest reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ASSERT_EQ(adapter.sendInput(handle, nullptr, nullptr, nullptr, &param, &reply), COS_OK);
	EXPECT_EQ(reply.getStatus(), 0x00);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + reply.getResponseLength()),
		  hex("1122"));

	ASSERT_EQ(g_transfers.size(), 2u);
	EXPECT_EQ(g_transfers[0].mode, DEVIO_MODE_WRITE_ONLY);
	EXPECT_EQ(g_transfers[0].input, hex("42 0003 0A0B0C"));
	EXPECT_EQ(g_transfers[1].mode, DEVIO_MODE_READ_ONLY);
	EXPECT_TRUE(g_transfers[1].input.empty());
}

TEST_F(MockSpiAdapter, EmptyReplyAndRefusals)
{
	CmdSet_Simplest reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	EXPECT_EQ(adapter.sendInput(handle, nullptr, nullptr, nullptr, &param, &reply),
		  COS_RECEIVE_DATA_INVALID);

	CmdSet_Simplest request;
	ASSERT_EQ(request.compose(0x01), COS_OK);
	const size_t before = g_transfers.size();
	EXPECT_EQ(adapter.sendCommand(handle, nullptr, nullptr, nullptr, &param, &request, &reply),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(adapter.sendOutput(handle, nullptr, nullptr, nullptr, &param, nullptr),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(g_transfers.size(), before);

	g_result = DEVIO_CALL_NOT_SUPPORTED;
	EXPECT_EQ(adapter.sendOutput(handle, nullptr, nullptr, nullptr, &param, &request),
		  COS_NOT_SUPPORTED);
}

} /* namespace */
