/* Taveno frames carry PINs and keys in clear (an application's creation
 * record, a generated private key): no frame buffer of the framing or the
 * adapter leaves them behind in freed memory. Its own binary, since it
 * replaces the global operator new and delete. */
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/BaseAPIEx_7362Taveno.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_7362Taveno.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/CommandChannel/FreedBlockWatch.h"
#include "sim/taveno/TavenoSimCodec.h"

namespace {

using cosapi::sim::TavenoBytes;
using cosapi::sim::TavenoSimCodec;

/* Bytes nothing else in the process holds. */
const unsigned char kSecret[] = { 'p', 'i', 'n', '-', '8', 'Z', 'q', '3', 'L', 'x',
				  'W', '2', 'v', 'N', '0', 'r', 'T', '6', 'y', 'K' };

constexpr uint32_t kKind = 114 + 302;

/* The device side keeps its bytes in fixed storage, so that every block the
 * heap takes back during the exchange is the library's. */
unsigned char g_reply[64];
size_t g_replyLength = 0;
size_t g_written = 0;

DeviceIoRet connectFixed(const char *, _deviceContext *, void **transport)
{
	static int token;
	*transport = &token;
	return DEVIO_OK;
}

DeviceIoRet disconnectFixed(void *, _deviceContext *)
{
	return DEVIO_OK;
}

DeviceIoRet sendFixed(void *, _deviceContext *ctx, const unsigned char *, size_t inputLength,
		      unsigned char *output, size_t *outputLength)
{
	if (ctx->mode == DEVIO_MODE_WRITE_ONLY) {
		g_written = inputLength;
		return DEVIO_OK;
	}
	if (!output || !outputLength || *outputLength < g_replyLength)
		return DEVIO_ARGUMENTBAD;
	std::memcpy(output, g_reply, g_replyLength);
	*outputLength = g_replyLength;
	return DEVIO_OK;
}

const DevFuncList kFixedFuncs = { nullptr, connectFixed, disconnectFixed, sendFixed, nullptr };

TEST(TavenoWipe, FramesLeaveNoSecretInFreedMemory)
{
	/* The reply frame carries the secret as APDU data. */
	TavenoBytes body(std::begin(kSecret), std::end(kSecret));
	body.push_back(0x90);
	body.push_back(0x00);
	const TavenoBytes frame = TavenoSimCodec::buildReply(0x0102, 0, body);
	ASSERT_LE(frame.size(), sizeof(g_reply));
	std::memcpy(g_reply, frame.data(), frame.size());
	g_replyLength = frame.size();

	ASSERT_EQ(DeviceIo_AddUserDeviceType(kKind, &kFixedFuncs), DEVIO_OK);
	DevEnumRecord record{};
	record.devType = kKind;
	std::strcpy(record.path, "taveno-wipe");
	DevHandle *handle = nullptr;
	ASSERT_EQ(DeviceIo_Connect_Ex(&record, nullptr, &handle), DEVIO_OK);

	BaseAPIEx_7362Taveno adapter;
	ProtocalParam_7362Taveno param;
	{
		/* The request carries the secret as its data field. */
		CmdSet_UKeyEx request, reply;
		ASSERT_EQ(request.compose(0x80, 0x20, 0, 0, kSecret, sizeof(kSecret)), COS_OK);
		ASSERT_EQ(reply.resetInData(), COS_OK);
		wipetest::startWatching(kSecret, sizeof(kSecret));
		const COSRet ret = adapter.sendCommand(handle, nullptr, nullptr, nullptr, &param,
						       &request, &reply);
		EXPECT_EQ(ret, COS_OK);
		EXPECT_EQ(reply.getResponseLength(), sizeof(kSecret));
		EXPECT_EQ(g_written, 8192u);
	}
	wipetest::stopWatching();
	EXPECT_EQ(wipetest::leftBehind(), 0);

	EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_OK);
	DeviceIo_DeleteUserDeviceType(kKind);
}

} /* namespace */
