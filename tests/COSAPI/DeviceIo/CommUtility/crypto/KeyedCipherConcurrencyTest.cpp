/* One kept key used from several threads at once, in both directions. */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoKeyedCipher.h"
#include "CryptoTestUtil.h"

using namespace cryptotest;
using cosapi::crypto::KeyedCipher;

// Four threads share one SM4-CBC key object, each with its own IV and a plaintext of 33 to 36
// bytes. The one-shot CommUtil_sm4_cbc gives each thread's expected ciphertext.
TEST(KeyedCipherConcurrency, ThreadsShareOneKey)
{
	Bytes key(16, 0x5C);
	// Checked as a boolean before use; all threads then call encrypt and decrypt on this one
	// object.
	auto cipher = KeyedCipher::sm4Cbc(key.data());
	ASSERT_TRUE(cipher);
	constexpr int kThreads = 4;
	constexpr int kRounds = 200;
	// Threads count errors in an atomic instead of using gtest assertions, and the main thread
	// checks the total after joining.
	std::atomic<int> wrong{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; ++t)
		threads.emplace_back([&, t] {
			Bytes iv(16, static_cast<unsigned char>(t));
			Bytes plain(33 + t, static_cast<unsigned char>(0x10 + t));
			Bytes expected(plain.size() + 16);
			size_t expectedLen = 0;
			if (CommUtil_sm4_cbc(key.data(), iv.data(), plain.data(), plain.size(),
					     expected.data(), &expectedLen, 1, 1) != COMMUTIL_OK) {
				++wrong;
				return;
			}
			expected.resize(expectedLen);
			for (int r = 0; r < kRounds; ++r) {
				// 16 bytes beyond the plaintext leave room for one extra block of output.
				Bytes c(plain.size() + 16), back(c.size());
				size_t cLen = 0, backLen = 0;
				// The conditions short-circuit, so each bad round counts once: encrypt fails,
				// ciphertext differs from the one-shot result, decrypt fails, or the round trip
				// differs.
				if (cipher->encrypt(iv.data(), plain.data(), plain.size(), c.data(), &cLen) !=
					    COMMUTIL_OK ||
				    Bytes(c.begin(), c.begin() + cLen) != expected ||
				    cipher->decrypt(iv.data(), c.data(), cLen, back.data(), &backLen) !=
					    COMMUTIL_OK ||
				    Bytes(back.begin(), back.begin() + backLen) != plain)
					++wrong;
			}
		});
	// All threads must finish before wrong is read.
	for (auto &th : threads)
		th.join();
	EXPECT_EQ(wrong.load(), 0);
}
