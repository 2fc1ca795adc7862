/* Decrypted module replies leave no plaintext behind in freed memory: every
 * block the C++ heap takes back while a framing unwraps an encrypted reply is
 * searched for the reply's bytes. Its own binary, since it replaces the
 * global operator new and delete. */
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/CmdProtocal_HIDKey.h"
#include "COSAPI/CommandChannel/CmdProtocal_HalboModule.h"
#include "COSAPI/CommandChannel/CmdProtocal_SerialFPModule.h"
#include "COSAPI/CommandChannel/CmdProtocal_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/CmdSet_UartUKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"
#include "COSAPI/CommandChannel/FreedBlockWatch.h"
#include "sim/fpmodule/FpSimCodec.h"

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
	CmdProtocal_WBFKey wbf;
	ProtocalParam_WBFKey wbfParam;
	CmdProtocal_HIDKey hid;
	CmdProtocal_SerialFPModule serial;
	ProtocalParam_SerialFPModule serialParam;
	CmdProtocal_HalboModule halbo;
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

} /* namespace */
