/* The SM2 helpers keep the key pairs of recent private keys: many keys in
 * turn, refused scalars and several threads must still each get their own
 * key. */
#include <gtest/gtest.h>

#include <thread>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "CryptoTestUtil.h"

using namespace cryptotest;

namespace {

struct KeyPair {
	Bytes pub = Bytes(64);
	Bytes priv = Bytes(32);
};

KeyPair generate()
{
	KeyPair k;
	size_t pubLen = k.pub.size(), privLen = k.priv.size();
	EXPECT_EQ(CommUtil_sm2_genkey(k.pub.data(), &pubLen, k.priv.data(), &privLen), COMMUTIL_OK);
	return k;
}

/* Signs and decrypts with the private key; true when both answers belong
 * to the public key. */
bool usesItsOwnKey(const KeyPair &k, const Bytes &msg)
{
	Bytes sig(64);
	size_t sigLen = sig.size();
	if (CommUtil_sm2_signature(k.priv.data(), k.priv.size(), nullptr, 0, msg.data(), msg.size(),
				   sig.data(), &sigLen) != COMMUTIL_OK ||
	    CommUtil_sm2_verify_signature(k.pub.data(), k.pub.size(), nullptr, 0, msg.data(),
					  msg.size(), sig.data(), sigLen) != COMMUTIL_OK)
		return false;
	Bytes cipher(96 + msg.size());
	size_t cipherLen = cipher.size();
	Bytes plain(msg.size());
	size_t plainLen = plain.size();
	return CommUtil_sm2_encrypt(k.pub.data(), k.pub.size(), msg.data(), msg.size(),
				    cipher.data(), &cipherLen) == COMMUTIL_OK &&
	       CommUtil_sm2_decrypt(k.priv.data(), k.priv.size(), cipher.data(), cipherLen,
				    plain.data(), &plainLen) == COMMUTIL_OK &&
	       plain == msg;
}

} /* namespace */

TEST(CryptoSm2Keys, ManyKeysInTurnEachSignAndDecryptAsThemselves)
{
	/* More keys than are kept, used round and round. */
	std::vector<KeyPair> keys;
	for (int i = 0; i < 7; ++i)
		keys.push_back(generate());
	const Bytes msg = ascii("session key 0123");
	for (int round = 0; round < 3; ++round)
		for (const KeyPair &k : keys)
			EXPECT_TRUE(usesItsOwnKey(k, msg)) << "round " << round;

	/* A signature of one key never verifies under a recently used other. */
	Bytes sig(64);
	size_t sigLen = sig.size();
	ASSERT_EQ(CommUtil_sm2_signature(keys[0].priv.data(), 32, nullptr, 0, msg.data(), msg.size(),
					 sig.data(), &sigLen),
		  COMMUTIL_OK);
	EXPECT_NE(CommUtil_sm2_verify_signature(keys[1].pub.data(), 64, nullptr, 0, msg.data(),
						msg.size(), sig.data(), sigLen),
		  COMMUTIL_OK);
}

TEST(CryptoSm2Keys, RefusedScalarsStayRefused)
{
	const KeyPair good = generate();
	const Bytes msg = ascii("m");
	/* 0 and n - 1 of the SM2 curve are no private keys. */
	const Bytes zero(32, 0);
	const Bytes orderLessOne =
		fromHex("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54122");
	for (int i = 0; i < 2; ++i) {
		ASSERT_TRUE(usesItsOwnKey(good, msg));
		for (const Bytes *bad : { &zero, &orderLessOne }) {
			Bytes sig(64);
			size_t sigLen = sig.size();
			EXPECT_EQ(CommUtil_sm2_signature(bad->data(), 32, nullptr, 0, msg.data(),
							 msg.size(), sig.data(), &sigLen),
				  COMMUTIL_CRYPTO_INIT_FAIL);
			Bytes plain(16);
			size_t plainLen = plain.size();
			const Bytes cipher(96 + 16, 0x01);
			EXPECT_EQ(CommUtil_sm2_decrypt(bad->data(), 32, cipher.data(), cipher.size(),
						       plain.data(), &plainLen),
				  COMMUTIL_CRYPTO_INIT_FAIL);
		}
	}
}

TEST(CryptoSm2Keys, ThreadsSigningWithTheirOwnAndASharedKey)
{
	const KeyPair shared = generate();
	constexpr int kThreads = 4;
	std::vector<KeyPair> own;
	for (int i = 0; i < kThreads; ++i)
		own.push_back(generate());
	std::vector<int> failures(kThreads, 0);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; ++t) {
		threads.emplace_back([&, t] {
			const Bytes msg = ascii("thread message " + std::to_string(t));
			for (int i = 0; i < 10; ++i) {
				if (!usesItsOwnKey(own[static_cast<size_t>(t)], msg))
					failures[static_cast<size_t>(t)]++;
				if (!usesItsOwnKey(shared, msg))
					failures[static_cast<size_t>(t)]++;
			}
		});
	}
	for (std::thread &th : threads)
		th.join();
	for (int t = 0; t < kThreads; ++t)
		EXPECT_EQ(failures[static_cast<size_t>(t)], 0) << "thread " << t;
}
