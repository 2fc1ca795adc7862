/* Channel start of the HID module class at initdevice (lock, identity,
 * decoder, a 10 ms pause on the clock seam, the module's IV, no drain read)
 * and arming over the HID adapter. */
#include <gtest/gtest.h>

#include <openssl/rand.h>

#include <algorithm>

#include "HIDModuleFixture.h"

namespace {

using namespace hiddevtest;

// Draws 16 bytes from OpenSSL's generator, the key length the channel accepts. A failed draw is
// only recorded by the EXPECT; the key is returned regardless.
Bytes randomKey()
{
	Bytes key(16);
	EXPECT_EQ(RAND_bytes(key.data(), static_cast<int>(key.size())), 1);
	return key;
}

// Copies the IV held in the adapter's channel record, so tests can compare what initdevice stored
// with the model's IV. An empty record gives an empty vector.
Bytes ivOf(BaseAPIEx_HIDKey &adapter)
{
	CmdCryptParam &record = adapter.getChannelCryptParam();
	return Bytes(record.getIv(), record.getIv() + record.getIvLength());
}

class Channel : public HIDModule
{
};

TEST_F(Channel, InitdeviceReadsIdentityPausesAndStoresTheModulesIv)
{
	// The context's 300 ms time-out is what every later transport call must carry.
	_cosDeviceContext ctx{};
	ctx.hasTimeout = 1;
	ctx.timeout = 300;
	const char path[] = "hid&vid_1234&fpmodule";
	ASSERT_EQ(api.initdevice(handle(), &ctx, pathOf(path), sizeof(path) - 1), COS_OK);

	// Start-up sends A1 and then B1, both plain, since no key exists yet.
	EXPECT_EQ(commandsSince(0), (std::vector<uint8_t>{ 0xA1, 0xB1 }));
	EXPECT_FALSE(module.requests()[0].encrypted);
	EXPECT_FALSE(module.requests()[1].encrypted);
	/* The first call writes: there is no drain read. Every call keeps the
	 * caller's time-out. */
	const auto calls = endpoint.calls();
	ASSERT_FALSE(calls.empty());
	// Mode 1 on the very first call marks it as the write, showing that no read came before it.
	EXPECT_EQ(calls[0].mode, 1u);
	for (const Call &c : calls)
		EXPECT_EQ(c.timeoutMs, 300u);

	const auto sleeps = clock.sleeps();
	// The fake clock logs 10000 for the 10 ms pause.
	EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), 10000u), sleeps.end());

	EXPECT_NE(adapter.getLockHandle(), nullptr);
	ASSERT_NE(adapter.getModuleFeature(), nullptr);
	EXPECT_TRUE(adapter.getModuleFeature()->supportCommCrypt);
	EXPECT_EQ(ivOf(adapter), model.state().iv);
	EXPECT_EQ(model.state().iv.size(), 16u);
	// The IV is stored but the channel is not active: getActiveCryptParam stays null until a key
	// is set.
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
}

TEST_F(Channel, InitdeviceFailures)
{
	// A dropped A1 reply aborts before any identity is kept. A refused B1 leaves the IV empty. A
	// 129-byte B1 payload is too long and gives COS_DATA_LEN_ERROR.
	module.script(0xA1, { FpReply::drop() });
	EXPECT_EQ(api.initdevice(handle(), nullptr, pathOf("p"), 1), COS_COMMUNICATE_FAIL);
	EXPECT_EQ(adapter.getModuleFeature(), nullptr);

	module.script(0xB1, { FpReply::withStatus(0xFC) });
	EXPECT_EQ(api.initdevice(handle(), nullptr, pathOf("p"), 1), COS_COMMAND_INVALID);
	EXPECT_EQ(ivOf(adapter), Bytes());

	module.script(0xB1, { FpReply::ok(Bytes(129, 0x01)) });
	EXPECT_EQ(api.initdevice(handle(), nullptr, pathOf("p"), 1), COS_DATA_LEN_ERROR);

	// Without an adapter, initdevice fails at once with COS_BASEAPI_INVALID.
	DevAPI_HIDMOCFPModule orphan(nullptr, kCosType);
	EXPECT_EQ(orphan.initdevice(handle(), nullptr, pathOf("p"), 1), COS_BASEAPI_INVALID);
}

TEST_F(Channel, ArmedCommandsTravelEncryptedDisarmedPlain)
{
	start();
	const Bytes key = randomKey();
	const size_t m = mark();
	arm(key);
	// The key offer is command B5 and is sent plain, and the model keeps exactly the key handed
	// over.
	const FpRequest offer = module.requests().at(m);
	EXPECT_EQ(offer.command, 0xB5);
	EXPECT_FALSE(offer.encrypted);
	ASSERT_TRUE(model.state().key.has_value());
	EXPECT_EQ(*model.state().key, key);

	// Once armed, format goes encrypted and the model counts one format.
	ASSERT_EQ(api.formatDevice(handle(), nullptr, 0, nullptr, 0), COS_OK);
	EXPECT_TRUE(lastRequest().encrypted);
	EXPECT_EQ(lastRequest().body, hex("B2"));
	EXPECT_EQ(model.state().formats, 1u);

	/* The information reads use the channel too; the replies decrypt. */
	_COSAPI_DevInfo info{};
	ASSERT_EQ(api.getDeviceInfo(handle(), nullptr, COSAPI_DEVINFO_FIRMWAREVERSION, &info),
		  COS_OK);
	EXPECT_TRUE(lastRequest().encrypted);
	EXPECT_STREQ(info.firmwareVersion, "KVFP-Z7 V1.12");

	/* Key import goes plain even while armed. */
	ASSERT_EQ(api.importCommCryptKey(handle(), nullptr, key.data(), key.size()), COS_OK);
	EXPECT_FALSE(lastRequest().encrypted);

	/* So does the loader switch. */
	ASSERT_EQ(api.toLoader(handle(), nullptr, 0ul, 0ul, 1), COS_OK);
	EXPECT_EQ(lastRequest().command, 0xFD);
	EXPECT_FALSE(lastRequest().encrypted);

	// A null key of length zero disarms the channel. The active parameter returns to null, the
	// next format travels plain, and the module logged no protocol error throughout.
	ASSERT_EQ(api.setCommCryptKey(handle(), nullptr, nullptr, 0), COS_OK);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
	ASSERT_EQ(api.formatDevice(handle(), nullptr, 0, nullptr, 0), COS_OK);
	EXPECT_FALSE(lastRequest().encrypted);
	EXPECT_TRUE(module.protocolErrors().empty());
}

TEST_F(Channel, KeyRefusalsLeaveTheChannelPlain)
{
	/* No channel started: nothing known of the module, nothing sent. */
	const Bytes key = randomKey();
	// Before start() the adapter knows nothing of the module. setCommCryptKey therefore returns
	// COS_OK, sends nothing and leaves the channel plain.
	EXPECT_EQ(api.setCommCryptKey(handle(), nullptr, key.data(), key.size()), COS_OK);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
	EXPECT_TRUE(module.requests().empty());

	start();
	// A refused B5 returns COS_COMMAND_INVALID and does not arm the channel.
	module.script(0xB5, { FpReply::withStatus(0xFC) });
	EXPECT_EQ(api.setCommCryptKey(handle(), nullptr, key.data(), key.size()),
		  COS_COMMAND_INVALID);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
	/* Only keys of the cipher's length reach the module. */
	for (size_t length : { size_t(8), size_t(24), CmdCryptParam::kBufferSize + 1 }) {
		SCOPED_TRACE(length);
		const Bytes odd(length, 0x22);
		const size_t m = module.requests().size();
		EXPECT_EQ(api.setCommCryptKey(handle(), nullptr, odd.data(), odd.size()),
			  COS_DATA_LEN_ERROR);
		EXPECT_EQ(module.requests().size(), m);
		EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
	}
}

TEST_F(Channel, ModuleWithoutTheChannelIsNeverSentAKey)
{
	// The legacyModule identity lacks the channel feature. The key is accepted with COS_OK, yet
	// nothing is sent and the channel stays plain.
	model.setIdentity(legacyModule());
	start();
	const size_t m = mark();
	const Bytes key = randomKey();
	EXPECT_EQ(api.setCommCryptKey(handle(), nullptr, key.data(), key.size()), COS_OK);
	EXPECT_EQ(mark(), m);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
}

} /* namespace */
