/* A user device kind whose transport records every exchange (the bytes
 * written, whether a reply buffer came, the context's mode, option and
 * value) and answers with a set reply or a set failure; and a fixture that
 * installs it and connects one handle through the dispatcher. A transport
 * that fills the whole room it is given and then claims more than it had
 * is one knob away. */
#ifndef TESTS_COSAPI_COMMANDCHANNEL_RECORDINGKIND_H
#define TESTS_COSAPI_COMMANDCHANNEL_RECORDINGKIND_H

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "TestBytes.h"

namespace channeltest {
namespace recording {

struct Send {
	bool hasInput;
	Bytes input;
	bool hasOutput;
	uint32_t mode;
	uint32_t option;
	uint64_t value;
};

/* When the reply is handed back: to any call with a reply buffer, or only
 * to read-only calls (which must bring one). */
enum class ReplyTo { AnyBuffer, ReadOnly };

inline std::vector<Send> g_sends;
inline Bytes g_reply;
inline DeviceIoRet g_result = DEVIO_OK;
inline ReplyTo g_replyTo = ReplyTo::AnyBuffer;
/* When set, an answer fills the room given with g_reply's first byte and
 * reports this many bytes more than the room. */
inline size_t g_overstate = 0;

inline DeviceIoRet connect(const char *, _deviceContext *, void **transport)
{
	static int token;
	*transport = &token;
	return DEVIO_OK;
}

inline DeviceIoRet disconnect(void *, _deviceContext *)
{
	return DEVIO_OK;
}

inline DeviceIoRet send(void *, _deviceContext *ctx, const unsigned char *input,
			size_t inputLength, unsigned char *output, size_t *outputLength)
{
	g_sends.push_back({ input != nullptr, input ? Bytes(input, input + inputLength) : Bytes(),
			    output != nullptr || outputLength != nullptr, ctx ? ctx->mode : 0u,
			    ctx ? ctx->option : 0u, ctx ? ctx->value : 0u });
	if (g_result != DEVIO_OK)
		return g_result;
	const bool answer = g_replyTo == ReplyTo::AnyBuffer ? output != nullptr
							    : ctx && ctx->mode == DEVIO_MODE_READ_ONLY;
	if (answer && g_overstate) {
		if (!output || !outputLength || g_reply.empty())
			return DEVIO_ARGUMENTBAD;
		std::memset(output, g_reply[0], *outputLength);
		*outputLength += g_overstate;
		return DEVIO_OK;
	}
	if (answer) {
		if (!output || !outputLength || *outputLength < g_reply.size())
			return DEVIO_ARGUMENTBAD;
		if (!g_reply.empty())
			std::memcpy(output, g_reply.data(), g_reply.size());
		*outputLength = g_reply.size();
	}
	return DEVIO_OK;
}

inline const DevFuncList kFuncs = { nullptr, connect, disconnect, send, nullptr };

/* The kind installed under `code` with a clean record, and `handle`
 * connected to `path`; both undone at the end. */
class Fixture : public ::testing::Test
{
protected:
	Fixture(uint32_t code, const char *path, ReplyTo replyTo)
		: code_(code), path_(path), replyTo_(replyTo)
	{
	}

	void SetUp() override
	{
		g_sends.clear();
		g_reply.clear();
		g_result = DEVIO_OK;
		g_overstate = 0;
		g_replyTo = replyTo_;
		ASSERT_EQ(DeviceIo_AddUserDeviceType(code_, &kFuncs), DEVIO_OK);
		DevEnumRecord record{};
		record.devType = code_;
		std::strcpy(record.path, path_);
		ASSERT_EQ(DeviceIo_Connect_Ex(&record, nullptr, &handle), DEVIO_OK);
	}
	void TearDown() override
	{
		if (handle) {
			EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_OK);
		}
		DeviceIo_DeleteUserDeviceType(code_);
	}

	DevHandle *handle = nullptr;

private:
	uint32_t code_;
	const char *path_;
	ReplyTo replyTo_;
};

} /* namespace recording */
} /* namespace channeltest */

#endif
