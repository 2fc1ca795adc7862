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
#include "sim/fpmodule/FpSimCodec.h"

namespace {

using cosapi::sim::Bytes;
using cosapi::sim::FpSimCodec;

/* Reply data nothing else in the process holds. */
const Bytes kSecret = { 'p', 'l', 'a', 'i', 'n', '-', 'r', 'e', 'p', 'l', 'y', '-',
			'7', 'Q', 'x', '2', 'V', 'k', '9', 'w', 'Z', 'e', 'R', '4' };

std::atomic<bool> g_watching{ false };
std::atomic<int> g_leftBehind{ 0 };

void inspect(void *block)
{
	if (!block || !g_watching.load())
		return;
	const auto *begin = static_cast<const unsigned char *>(block);
	const auto *end = begin + malloc_usable_size(block);
	if (std::search(begin, end, kSecret.begin(), kSecret.end()) != end)
		g_leftBehind++;
}

} /* namespace */

void *operator new(size_t size)
{
	if (void *block = std::malloc(size ? size : 1))
		return block;
	throw std::bad_alloc();
}

void *operator new[](size_t size)
{
	return operator new(size);
}

void *operator new(size_t size, const std::nothrow_t &) noexcept
{
	return std::malloc(size ? size : 1);
}

void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
	return std::malloc(size ? size : 1);
}

void operator delete(void *block) noexcept
{
	inspect(block);
	std::free(block);
}

void operator delete[](void *block) noexcept
{
	operator delete(block);
}

void operator delete(void *block, size_t) noexcept
{
	operator delete(block);
}

void operator delete[](void *block, size_t) noexcept
{
	operator delete(block);
}

namespace {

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
		g_leftBehind = 0;
		g_watching = true;
		const COSRet ret = c.unwrap(*reply);
		g_watching = false;
		ASSERT_EQ(ret, COS_OK);
		/* The reply reached the caller... */
		ASSERT_GE(reply->getResponseLength(), kSecret.size());
		EXPECT_EQ(Bytes(reply->getResponseData(), reply->getResponseData() + kSecret.size()),
			  kSecret);
		/* ...and no working copy of it went back to the heap unwiped. */
		EXPECT_EQ(g_leftBehind.load(), 0);
	}
}

} /* namespace */
