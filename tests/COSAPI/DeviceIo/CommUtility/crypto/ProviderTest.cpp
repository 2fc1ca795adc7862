/* Single DES pulls in the legacy provider on first use, once, from
 * whichever thread gets there first; nothing else needs it. */
#include <gtest/gtest.h>

#include <openssl/provider.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "CryptoTestUtil.h"

using namespace cryptotest;

namespace {

/* FIPS 81: "Now is the time for all " under 0123456789abcdef. */
const char kDesKey[] = "0123456789abcdef";
// 48 hex digits give 24 bytes, three whole DES blocks, so with padding off the ciphertext below is
// also 24 bytes.
const char kDesPlain[] = "4e6f77206973207468652074696d6520666f7220616c6c20";
const char kDesEcb[] = "3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53";

// On failure the helper returns the string "failed" instead of asserting. The threads below can
// then count a mismatch with a plain comparison.
std::string desEcb()
{
	Bytes key = fromHex(kDesKey), plain = fromHex(kDesPlain), out(plain.size() + 8);
	size_t len = 0;
	if (CommUtil_des_ecb(key.data(), plain.data(), plain.size(), out.data(), &len, 0, 1) !=
	    COMMUTIL_OK)
		return "failed";
	return toHex(out.data(), len);
}

std::string sm4Ecb()
{
	Bytes key = fromHex("0123456789abcdeffedcba9876543210"), out(32);
	size_t len = 0;
	// Encrypts the key itself as the single 16-byte block, so the result is 32 hex digits.
	if (CommUtil_sm4_ecb(key.data(), key.data(), 16, out.data(), &len, 0, 1) != COMMUTIL_OK)
		return "failed";
	return toHex(out.data(), len);
}

std::string sha256Abc()
{
	Bytes in = ascii("abc"), out(32);
	size_t len = out.size();
	if (CommUtil_sha256(in.data(), in.size(), out.data(), &len) != COMMUTIL_OK)
		return "failed";
	// Always returns all 32 bytes as 64 hex digits; the thread check at the size test counts on
	// that length.
	return toHex(out);
}

} /* namespace */

// Both checks of the legacy provider look at the process-wide default library context. The first
// one holds only if no earlier test in the same binary has made a single-DES call.
TEST(CryptoProviders, LegacyProviderLoadsOnFirstDesUseOnly)
{
	/* Everything but single DES works with the default provider alone. */
	ASSERT_EQ(OSSL_PROVIDER_available(nullptr, "legacy"), 0);
	EXPECT_EQ(sm4Ecb(), "681edf34d206965e86b3e94f536e4246");
	EXPECT_EQ(sha256Abc(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
	Bytes key3 = fromHex("0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123"), out(32);
	size_t len = 0;
	// Triple DES and RIPEMD-160 are expected to succeed here while legacy is still unloaded.
	ASSERT_EQ(CommUtil_3des_ede3_ecb(key3.data(), fromHex("5468652071756663").data(), 8,
					 out.data(), &len, 0, 1),
		  COMMUTIL_OK);
	EXPECT_EQ(toHex(out.data(), len), "a826fd8ce53b855f");
	Bytes in = ascii("abc");
	len = out.size();
	ASSERT_EQ(CommUtil_ripemd160(in.data(), 3, out.data(), &len), COMMUTIL_OK);
	EXPECT_EQ(toHex(out.data(), len), "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc");
	Bytes priv(32, 0), pub(64), sig(64);
	priv[31] = 9;
	len = pub.size();
	ASSERT_EQ(CommUtil_ec_private2public_ex(COMMUTIL_CURVE_SM2, priv.data(), 32, pub.data(),
						&len),
		  COMMUTIL_OK);
	len = sig.size();
	ASSERT_EQ(CommUtil_sm2_signature(priv.data(), 32, nullptr, 0, in.data(), 3, sig.data(),
					 &len),
		  COMMUTIL_OK);
	EXPECT_EQ(CommUtil_sm2_verify_signature(pub.data(), 64, nullptr, 0, in.data(), 3,
						sig.data(), 64),
		  COMMUTIL_OK);
	// Even after triple DES, RIPEMD-160 and SM2 signing, the legacy provider has not been pulled
	// in.
	EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "legacy"), 0);

	/* Many threads reach the first DES call together, mixed with other
	 * ciphers and digests that must keep working meanwhile. */
	constexpr int kThreads = 8;
	std::promise<void> go;
	// A shared future acts as a start gate. Every thread blocks on it until set_value, so the
	// first DES calls really do race.
	std::shared_future<void> start = go.get_future().share();
	std::atomic<int> wrong{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; ++t) {
		threads.emplace_back([&, t] {
			start.wait();
			for (int round = 0; round < 20; ++round) {
				// (t + round) % 2 alternates which threads run DES on each round. At any moment
				// some threads are in DES while others run only SM4 and SHA-256.
				if ((t + round) % 2 == 0 && desEcb() != kDesEcb)
					++wrong;
				if (sm4Ecb() != "681edf34d206965e86b3e94f536e4246")
					++wrong;
				if (sha256Abc().size() != 64)
					++wrong;
			}
		});
	}
	go.set_value();
	for (auto &th : threads)
		th.join();
	EXPECT_EQ(wrong.load(), 0);
	EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "legacy"), 1);
	// In OpenSSL, loading a provider explicitly stops the automatic fallback to the default one.
	// Default must therefore still be available once legacy has been loaded.
	EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "default"), 1);
	EXPECT_EQ(desEcb(), kDesEcb);
}
