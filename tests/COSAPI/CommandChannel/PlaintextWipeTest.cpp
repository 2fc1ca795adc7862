/* Plaintext leaves nothing behind in freed memory: every block the C++ heap
 * takes back while a framing unwraps an encrypted reply, or wraps a request
 * (on a secure channel or a plain one), or an adapter sends one, is searched
 * for the plaintext's bytes. Its own binary, since it replaces the global
 * operator new and delete. */
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <vector>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "COSAPI/CommandChannel/BaseAPIEx_CCIDKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/CmdProtocal_CCIDKey.h"
#include "COSAPI/CommandChannel/CmdProtocal_HIDKey.h"
#include "COSAPI/CommandChannel/CmdProtocal_HalboModule.h"
#include "COSAPI/CommandChannel/CmdProtocal_SerialFPModule.h"
#include "COSAPI/CommandChannel/CmdProtocal_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/CmdSet_UartUKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCIDKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_HalboModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/CommandChannel/FreedBlockWatch.h"
#include "sim/fpmodule/FpSimCodec.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "sim/fpmodule/FpSimEndpoint.h"

namespace {

using cosapi::sim::Bytes;
using cosapi::sim::FpSimCodec;

/* Reply data nothing else in the process holds. */
const Bytes kSecret = { 'p', 'l', 'a', 'i', 'n', '-', 'r', 'e', 'p', 'l', 'y', '-',
			'7', 'Q', 'x', '2', 'V', 'k', '9', 'w', 'Z', 'e', 'R', '4' };

Bytes cat(Bytes a, const Bytes &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

class PlaintextWipe : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_EQ(key.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, keyBytes.data(), 16,
					 ivBytes.data(), 16),
			  COS_OK);
	}

	/* The module frame of an encrypted body. */
	Bytes encryptedFrame(const Bytes &plainBody) const
	{
		const auto body = FpSimCodec::sm4Encrypt(keyBytes, ivBytes, plainBody);
		EXPECT_TRUE(body);
		return FpSimCodec::frame(body ? *body : Bytes(), 0x01);
	}

	const Bytes keyBytes = Bytes(16, 0x3C);
	const Bytes ivBytes = Bytes(16, 0xA5);
	CmdCryptParam key;
	/* The framings that build module frames. */
	CmdProtocal_WBFKey wbf;
	ProtocalParam_WBFKey wbfParam;
	CmdProtocal_HIDKey hid;
	CmdProtocal_SerialFPModule serial;
	ProtocalParam_SerialFPModule serialParam;
	CmdProtocal_HalboModule halbo;
};

TEST_F(PlaintextWipe, NoFramingLeavesADecryptedReplyInFreedMemory)
{
	const Bytes statusAndData = cat({ 0x00 }, kSecret);
	const Bytes dataAndStatusWord = cat(kSecret, { 0x90, 0x00 });
	Bytes halboFrame = encryptedFrame(statusAndData);
	halboFrame.resize(1000, 0x00); /* a sector read brings filler */

	struct Case {
		const char *name;
		std::function<COSRet(CmdSet &)> unwrap;
		std::function<CmdSet *()> makeReply;
	};
	auto with = [&](CmdProtocal &framing, ProtocalParam *param, Bytes in) {
		return [&framing, param, in, this](CmdSet &reply) {
			return framing.unwrapCmd(&key, param, in.data(), in.size(), &reply);
		};
	};
	auto module = [] { return new CmdSet_SModule(); };
	const Case cases[] = {
		{ "WBF module frame", with(wbf, &wbfParam, FpSimCodec::tagged(encryptedFrame(statusAndData))),
		  module },
		{ "WBF UART APDU",
		  with(wbf, &wbfParam, FpSimCodec::tagged(encryptedFrame(dataAndStatusWord))),
		  [] { return new CmdSet_UartUKeyEx(); } },
		{ "HID module frame", with(hid, nullptr, encryptedFrame(statusAndData)), module },
		{ "serial module frame", with(serial, &serialParam, encryptedFrame(statusAndData)),
		  module },
		{ "serial APDU", with(serial, &serialParam, encryptedFrame(dataAndStatusWord)),
		  [] { return new CmdSet_UKeyEx(); } },
		{ "SCSI module frame", with(halbo, nullptr, halboFrame), module },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<CmdSet> reply(c.makeReply());
		ASSERT_EQ(reply->resetInData(), COS_OK);
		wipetest::startWatching(kSecret.data(), kSecret.size());
		const COSRet ret = c.unwrap(*reply);
		wipetest::stopWatching();
		ASSERT_EQ(ret, COS_OK);
		/* The reply reached the caller... */
		ASSERT_GE(reply->getResponseLength(), kSecret.size());
		EXPECT_EQ(Bytes(reply->getResponseData(), reply->getResponseData() + kSecret.size()),
			  kSecret);
		/* ...and no working copy of it went back to the heap unwiped. */
		EXPECT_EQ(wipetest::leftBehind(), 0);
	}
}

/* Request data nothing else in the process holds: a PIN, say. */
const Bytes kRequestSecret = { 'p', 'i', 'n', '-', '8', '3', '1', '9', '0', '7', '4', '2',
			       'q', 'W', 'm', '5', 'X', 'c', '0', 'J', 'h', 'T', 'u', '6' };

TEST_F(PlaintextWipe, NoFramingLeavesRequestPlaintextInFreedMemory)
{
	CmdSet_SModule module;
	ASSERT_EQ(module.compose(0x5A, kRequestSecret.data(), kRequestSecret.size()), COS_OK);
	CmdSet_UKeyEx apdu;
	ASSERT_EQ(apdu.compose(0x00, 0x20, 0x00, 0x01, kRequestSecret.data(), kRequestSecret.size()),
		  COS_OK);
	CmdSet_UartUKeyEx uartApdu;
	ASSERT_EQ(uartApdu.compose(0x00, 0x20, 0x00, 0x01, kRequestSecret.data(),
				   kRequestSecret.size()),
		  COS_OK);
	CmdSet_BinStream raw;
	ASSERT_EQ(raw.compose(kRequestSecret.data(), kRequestSecret.size()), COS_OK);

	ProtocalParam_HalboModule halboParam;
	halboParam.writePhase = true;
	CmdProtocal_CCIDKey ccid;
	ProtocalParam_CCIDKey ccidParam;

	struct Case {
		const char *name;
		CmdProtocal &framing;
		ProtocalParam *param;
		const CmdSet &request;
	};
	const Case cases[] = {
		{ "WBF module frame", wbf, &wbfParam, module },
		{ "WBF UART APDU", wbf, &wbfParam, uartApdu },
		{ "WBF APDU", wbf, &wbfParam, apdu },
		{ "WBF raw bytes", wbf, &wbfParam, raw },
		{ "HID module frame", hid, nullptr, module },
		{ "HID APDU", hid, nullptr, apdu },
		{ "serial module frame", serial, &serialParam, module },
		{ "serial APDU", serial, &serialParam, apdu },
		{ "SCSI module frame", halbo, &halboParam, module },
		{ "CCID APDU", ccid, &ccidParam, apdu },
	};
	for (const Case &c : cases) {
		/* On a secure channel the plaintext is the framing's own copy; on a
		 * plain one the wire bytes hold it too. */
		for (const CmdCryptParam *channel : { static_cast<const CmdCryptParam *>(&key),
						      static_cast<const CmdCryptParam *>(nullptr) }) {
			SCOPED_TRACE(std::string(c.name) + (channel ? ", SM4" : ", plain"));
			std::vector<unsigned char> wire(4096);
			size_t length = wire.size();
			cosapi::crypto::SecretBytes built;
			wipetest::startWatching(kRequestSecret.data(), kRequestSecret.size());
			const COSRet wrapped =
				c.framing.wrapCmd(channel, c.param, &c.request, wire.data(), &length);
			const COSRet requested = c.framing.wrapRequest(channel, c.param, &c.request, built);
			built = cosapi::crypto::SecretBytes();
			wipetest::stopWatching();
			ASSERT_EQ(wrapped, COS_OK);
			ASSERT_EQ(requested, COS_OK);
			EXPECT_EQ(wipetest::leftBehind(), 0);
			/* The framings that take no key send the secret as it is; it
			 * must have reached the wire. */
			const bool inWire = std::search(wire.begin(), wire.begin() + length,
							kRequestSecret.begin(),
							kRequestSecret.end()) != wire.begin() + length;
			if (!channel) {
				EXPECT_TRUE(inWire);
			}
		}
	}
}

/* The device end of an adapter test: answers every read with a prepared
 * reply and keeps nothing of what it is sent. */
class PreparedEnd : public cosapi::sim::FpSimEndpoint
{
public:
	explicit PreparedEnd(Bytes reply) : reply_(std::move(reply)) {}

	DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *, size_t, uint8_t *out,
			    size_t *outLength) override
	{
		/* A write phase alone (mode 1) is taken and forgotten. */
		if ((ctx && ctx->mode == 1) || !out)
			return DEVIO_OK;
		if (!outLength || *outLength < reply_.size())
			return DEVIO_BUFFER_TOO_SMALL;
		std::copy(reply_.begin(), reply_.end(), out);
		*outLength = reply_.size();
		return DEVIO_OK;
	}

private:
	const Bytes reply_;
};

/* One exchange through an adapter with the secret in the request, watched. */
template<typename Adapter, typename Param, typename Set, typename Compose>
void expectAdapterWipes(const Bytes &reply, Compose compose)
{
	PreparedEnd end(reply);
	cosapi::sim::FpSimDevice device(end);
	ASSERT_NE(device.handle(), nullptr);
	Adapter adapter;
	Set request;
	ASSERT_EQ(compose(request), COS_OK);
	Set answer;
	ASSERT_EQ(answer.resetInData(), COS_OK);
	Param param;
	wipetest::startWatching(kRequestSecret.data(), kRequestSecret.size());
	const COSRet ret = adapter.sendCommand(device.handle(), nullptr, nullptr, nullptr, &param,
					       &request, &answer);
	wipetest::stopWatching();
	ASSERT_EQ(ret, COS_OK);
	EXPECT_EQ(wipetest::leftBehind(), 0);
}

/* What the adapters make of a request on its way to the device goes back
 * to the heap wiped too. */
TEST_F(PlaintextWipe, NoAdapterLeavesRequestPlaintextInFreedMemory)
{
	{
		SCOPED_TRACE("WBF adapter, plain channel");
		expectAdapterWipes<BaseAPIEx_WBFKey, ProtocalParam_WBFKey, CmdSet_SModule>(
			FpSimCodec::tagged(FpSimCodec::frame({ 0x00 }, 0x00)), [](CmdSet_SModule &r) {
				return r.compose(0x5A, kRequestSecret.data(), kRequestSecret.size());
			});
	}
	{
		SCOPED_TRACE("CCID adapter");
		expectAdapterWipes<BaseAPIEx_CCIDKey, ProtocalParam_CCIDKey, CmdSet_UKeyEx>(
			{ 0x90, 0x00 }, [](CmdSet_UKeyEx &r) {
				return r.compose(0x00, 0x20, 0x00, 0x01, kRequestSecret.data(),
						 kRequestSecret.size());
			});
	}
}

} /* namespace */
