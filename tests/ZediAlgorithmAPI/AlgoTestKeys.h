#ifndef TESTS_ZEDI_ALGO_TEST_KEYS_H
#define TESTS_ZEDI_ALGO_TEST_KEYS_H

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <vector>

#include "G3KeyStore.h"
#include "ZediAlgorithmAPI.h"

namespace algotest {

using Bytes = std::vector<uint8_t>;

/* Fixed keys: decision 00..17, enrolled templates 20..3f, probes 40..5f. */
inline g3_algorithm_keys testKeys()
{
	g3_algorithm_keys k;
	for (int i = 0; i < 24; ++i)
		k.decision[i] = uint8_t(i);
	for (int i = 0; i < 32; ++i) {
		k.enroll[i] = uint8_t(0x20 + i);
		k.verify[i] = uint8_t(0x40 + i);
	}
	return k;
}

/* Fixed keys in force and the algorithm released around each test. */
class AlgoFixture : public ::testing::Test
{
protected:
	void SetUp() override
	{
		const g3_algorithm_keys k = testKeys();
		g3_algorithm_keys_set(&k);
	}
	void TearDown() override
	{
		algorithm_uninitialization(nullptr, 0);
		g3_algorithm_keys_set(nullptr);
	}
};

/* libcrypto's AES in ECB without padding: the independent side of the
 * format checks. */
inline Bytes ecb(bool encrypt, const uint8_t *key, size_t keyLength, Bytes data)
{
	const EVP_CIPHER *c = keyLength == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
	EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
	EVP_CipherInit_ex(ctx, c, nullptr, key, nullptr, encrypt ? 1 : 0);
	EVP_CIPHER_CTX_set_padding(ctx, 0);
	Bytes out(data.size() + 16);
	int n = 0, m = 0;
	EVP_CipherUpdate(ctx, out.data(), &n, data.data(), int(data.size()));
	EVP_CipherFinal_ex(ctx, out.data() + n, &m);
	EVP_CIPHER_CTX_free(ctx);
	out.resize(size_t(n + m));
	return out;
}

inline Bytes hex(const std::string &h)
{
	Bytes out;
	for (size_t i = 0; i + 1 < h.size(); i += 2)
		out.push_back(uint8_t(std::stoul(h.substr(i, 2), nullptr, 16)));
	return out;
}

} // namespace algotest

#endif
