/*
 * Backs the three fake kinds with one template per entry point, instantiated for indexes 0, 1 and
 * 2, so each function list reads and writes only its own record in g_fakeKinds. Enumerators build
 * their output from the record, Connect hands out the record's token address, and every call logs
 * its arguments and returns the preset result. Tests set the results before a call and run
 * resetFakeKinds between cases.
 */
#include "FakeKinds.h"

#include <cstring>

namespace cosapi {
namespace test {

FakeKind g_fakeKinds[3];

namespace {

template<int N>
DeviceIoRet fakeEnum(void *ctx, char *buffer, size_t *length, size_t *count)
{
	FakeKind &kind = g_fakeKinds[N];
	// The context is logged before the failure check, so an enumerator that fails still counts as
	// called.
	kind.enumContexts.push_back(ctx);
	if (kind.enumResult != DEVIO_OK)
		return kind.enumResult;
	// In path mode {"p1","p2"} becomes "p1\0p2\0\0", 7 bytes; an empty list gives no bytes and no
	// closing NUL.
	std::vector<uint8_t> bytes = kind.raw;
	if (!kind.useRaw) {
		bytes.clear();
		for (const std::string &path : kind.paths)
			bytes.insert(bytes.end(), path.c_str(), path.c_str() + path.size() + 1);
		if (!kind.paths.empty())
			bytes.push_back(0);
	}
	// The output is cut to the caller's capacity before any forced length is applied, so a forced
	// length may claim more than was written; the count defaults to the number of paths even in
	// raw mode.
	if (bytes.size() > *length)
		bytes.resize(*length);
	if (!bytes.empty())
		std::memcpy(buffer, bytes.data(), bytes.size());
	*length = kind.forceLength ? kind.length : bytes.size();
	*count = kind.forceCount ? kind.count : kind.paths.size();
	return DEVIO_OK;
}

template<int N>
DeviceIoRet fakeConnect(const char *path, _deviceContext *ctx, void **transport)
{
	FakeKind &kind = g_fakeKinds[N];
	kind.connects++;
	kind.connectPath = path;
	kind.lastContext = ctx;
	if (kind.connectResult != DEVIO_OK)
		return kind.connectResult;
	*transport = &kind.token;
	return DEVIO_OK;
}

template<int N>
DeviceIoRet fakeDisConnect(void *transport, _deviceContext *ctx)
{
	FakeKind &kind = g_fakeKinds[N];
	kind.disconnects++;
	kind.lastTransport = transport;
	kind.lastContext = ctx;
	return kind.disconnectResult;
}

template<int N>
DeviceIoRet fakeSend(void *transport, _deviceContext *ctx, const unsigned char *request,
		     size_t requestLength, unsigned char *reply, size_t *replyLength)
{
	FakeKind &kind = g_fakeKinds[N];
	kind.sends++;
	kind.lastTransport = transport;
	kind.lastContext = ctx;
	kind.lastRequest = request;
	kind.lastRequestLength = requestLength;
	kind.lastReply = reply;
	kind.lastReplyLength = replyLength;
	return kind.sendResult;
}

template<int N>
DeviceIoRet fakeReset(void *transport, _deviceContext *ctx, unsigned char *reply,
		      size_t *replyLength)
{
	FakeKind &kind = g_fakeKinds[N];
	kind.resets++;
	kind.lastTransport = transport;
	kind.lastContext = ctx;
	kind.lastReply = reply;
	kind.lastReplyLength = replyLength;
	return kind.resetResult;
}

} /* namespace */

const DevFuncList g_fakeFuncLists[3] = {
	{ fakeEnum<0>, fakeConnect<0>, fakeDisConnect<0>, fakeSend<0>, fakeReset<0> },
	{ fakeEnum<1>, fakeConnect<1>, fakeDisConnect<1>, fakeSend<1>, fakeReset<1> },
	{ fakeEnum<2>, fakeConnect<2>, fakeDisConnect<2>, fakeSend<2>, fakeReset<2> },
};

void resetFakeKinds()
{
	// Assigning a default FakeKind clears the results, flags, logs and counters together.
	for (FakeKind &kind : g_fakeKinds)
		kind = FakeKind();
}

} /* namespace test */
} /* namespace cosapi */
