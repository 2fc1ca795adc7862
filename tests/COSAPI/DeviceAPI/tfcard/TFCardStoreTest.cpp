/* The TF card's key and certificate store on a simulated card connected
 * through COSAPI_Connect: the command bytes of the chunked exchanges, key
 * pairs made on the card, work-key encryption and the certificate store.
 * The library offers no call for the store, so the connection's key-store
 * API is driven as the facade would. */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <typeinfo>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/TFCard/NRTBAPI_CCoreTF.h"
#include "COSAPI/Factory/COSInstance.h"
#include "TFCardFixture.h"
#include "sim/tfcard/TFCardSimDevice.h"

namespace {

using namespace tfcardtest;
using cosapi::sim::TFCardKeyStore;

// Gives the same bytes for the same n and seed, each the low 8 bits of one mt19937 draw, so the
// test can rebuild the data it expects.
TFBytes seeded(size_t n, uint32_t seed)
{
	std::mt19937 gen(seed);
	TFBytes out(n);
	for (auto &b : out)
		b = static_cast<uint8_t>(gen());
	return out;
}

// Key IDs are 13 bytes, the size the header commands and getKeyID below work with.
const TFBytes kWorkKeyId = bytes({ 'W', 'K', '-', 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 });
const TFBytes kMainKeyId = bytes({ 'M', 'K', '-', 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 });
const TFBytes kMainKey = bytes({ 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
				 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF });
const TFBytes kWorkKey = bytes({ 0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6, 0xAB, 0xF7,
				 0x15, 0x88, 0x09, 0xCF, 0x4F, 0x3C });

/* The card's own ciphers, computed here with OpenSSL. */
TFBytes aes(const EVP_CIPHER *cipher, const TFBytes &key, const TFBytes &data)
{
	// Every mode gets a zero IV; ECB does not use it.
	static const unsigned char zero[16] = {};
	EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
	// Padding is off, so the output is as long as the input; the 16 extra bytes only give
	// EncryptFinal room before the resize.
	TFBytes out(data.size() + 16);
	int n = 0;
	int tail = 0;
	EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), zero);
	EVP_CIPHER_CTX_set_padding(ctx, 0);
	EVP_EncryptUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(data.size()));
	EVP_EncryptFinal_ex(ctx, out.data() + n, &tail);
	EVP_CIPHER_CTX_free(ctx);
	out.resize(static_cast<size_t>(n + tail));
	return out;
}

/* CLA INS P1 P2 of a request, and its body. */
TFBytes head(const TFBytes &request)
{
	// min keeps a request shorter than four bytes from being read past its end.
	return TFBytes(request.begin(), request.begin() + std::min<long>(4, request.size()));
}

TFBytes body(const TFBytes &request)
{
	// The body starts after the 7-byte header; a request of 7 bytes or fewer has none.
	return request.size() > 7 ? TFBytes(request.begin() + 7, request.end()) : TFBytes();
}

class TFCardStore : public TFCardConnected
{
protected:
	void SetUp() override
	{
		// A failed ASSERT in the base SetUp only returns from that function, so HasFatalFailure
		// stops this one before it uses a null connection.
		TFCardConnected::SetUp();
		if (HasFatalFailure())
			return;
		// The store API is taken from the connection's instance because the library has no call
		// for it; the typeid check confirms the costype picked the TF card implementation.
		store = connection->instance->nrtbAPI();
		ASSERT_NE(store, nullptr);
		ASSERT_EQ(typeid(*store), typeid(NRTBAPI_CCoreTF));
		handle = connection->deviceHandle;
	}

	/* Requests sent since `from`. */
	std::vector<TFBytes> requestsSince(size_t from) const
	{
		const auto all = card.requests();
		// from is clamped, so a start past the end of the log gives an empty list.
		return std::vector<TFBytes>(all.begin() + static_cast<long>(std::min(from, all.size())),
					    all.end());
	}

	// Imports the main key, then the work key wrapped under it with AES-128-ECB, both with
	// algorithm 2; the trailing 0x01 0x02 go out after the wrapped key, as KeyImportsOnTheWire
	// shows. A failed ASSERT here ends only this helper, not the calling test.
	void loadWorkKey()
	{
		ASSERT_EQ(store->importMainKey(handle, nullptr, kMainKeyId.data(), kMainKey.data(),
					       16, 16, 2),
			  COS_OK);
		const TFBytes wrapped = aes(EVP_aes_128_ecb(), kMainKey, kWorkKey);
		ASSERT_EQ(store->importWorkKey(handle, nullptr, kWorkKeyId.data(), wrapped.data(), 16,
					       16, 2, 0x01, 0x02),
			  COS_OK);
	}

	NRTBAPI *store = nullptr;
	DevHandle *handle = nullptr;
};

// Encryption sends a header command, then the data in chunks of at most 4000 bytes; every chunk
// but the last has P1 01, and the last has P1 02.
TEST_F(TFCardStore, WorkKeyDataTravelsInChunksOf4000)
{
	loadWorkKey();
	struct Case {
		size_t length;
		std::vector<std::pair<int, size_t>> chunks; /* P1, data bytes */
		TFBytes announced;
	};
	// The header body is the 13-byte key ID and the total length in two bytes, 15 or 0x0F in all;
	// 4001 is announced as 0x0FA1 and split into 4000 and 1.
	const Case cases[] = {
		{ 4000, { { 0x02, 4000 } }, bytes({ 0x0F, 0xA0 }) },
		{ 4001, { { 0x01, 4000 }, { 0x02, 1 } }, bytes({ 0x0F, 0xA1 }) },
		{ 8000, { { 0x01, 4000 }, { 0x02, 4000 } }, bytes({ 0x1F, 0x40 }) },
		{ 1, { { 0x02, 1 } }, bytes({ 0x00, 0x01 }) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.length);
		const TFBytes plain = seeded(c.length, static_cast<uint32_t>(c.length));
		const size_t before = card.requests().size();
		// 16 spare bytes, so the size of the output buffer is never what fails.
		TFBytes out(c.length + 16);
		uint32_t outLength = static_cast<uint32_t>(out.size());
		ASSERT_EQ(store->encryptWithWorkKey(handle, nullptr, plain.data(),
						    static_cast<uint32_t>(plain.size()),
						    kWorkKeyId.data(), out.data(), &outLength),
			  COS_OK);
		const auto sent = requestsSince(before);
		// One request for each chunk, plus the header.
		ASSERT_EQ(sent.size(), c.chunks.size() + 1);
		EXPECT_EQ(sent[0], concat(concat(bytes({ 0x80, 0x50, 0x00, 0x00, 0x00, 0x00, 0x0F }),
						 kWorkKeyId),
					  c.announced));
		size_t offset = 0;
		for (size_t i = 0; i < c.chunks.size(); ++i) {
			const size_t n = c.chunks[i].second;
			EXPECT_EQ(head(sent[i + 1]), bytes({ 0x80, 0x50, c.chunks[i].first, 0x00 }));
			// Each chunk's length sits big-endian in header bytes 5 and 6, so 4000 is 0F A0.
			EXPECT_EQ(sent[i + 1][5], n >> 8);
			EXPECT_EQ(sent[i + 1][6], n & 0xFF);
			EXPECT_EQ(body(sent[i + 1]),
				  TFBytes(plain.begin() + static_cast<long>(offset),
					  plain.begin() + static_cast<long>(offset + n)));
			offset += n;
		}
		out.resize(outLength);
		// The card's output must equal AES-128-CTR with a zero IV over the whole data under the
		// work key, so the counter carries on from one chunk to the next.
		EXPECT_EQ(out, aes(EVP_aes_128_ctr(), kWorkKey, plain));
	}

	/* A chunk the card refuses ends the exchange; nothing is handed out. */
	card.replaceNextReply(bytes({ 0x90, 0x00 }));
	// The replaced replies are used in order: 90 00 answers the header and 69 85 the first chunk.
	card.replaceNextReply(bytes({ 0x69, 0x85 }));
	const TFBytes plain = seeded(12000, 12);
	TFBytes out(12000, 0xEE);
	uint32_t outLength = static_cast<uint32_t>(out.size());
	const size_t before = card.requests().size();
	EXPECT_EQ(store->encryptWithWorkKey(handle, nullptr, plain.data(), 12000, kWorkKeyId.data(),
					    out.data(), &outLength),
		  COS_DEV_STATE_INVALID);
	// Only the header and the first of three chunks went out; the card's 6985 becomes
	// COS_DEV_STATE_INVALID.
	EXPECT_EQ(card.requests().size(), before + 2);
	// Neither the length nor the buffer was written.
	EXPECT_EQ(outLength, 12000u);
	EXPECT_EQ(out, TFBytes(12000, 0xEE));
}

TEST_F(TFCardStore, LengthsOverTheSixteenBitFieldAreRefusedBeforeSending)
{
	/* 70,000 would be announced as 4,464: refused instead. */
	const TFBytes data = seeded(70000, 7);
	TFBytes out(70016);
	uint32_t outLength = static_cast<uint32_t>(out.size());
	const size_t before = card.requests().size();
	EXPECT_EQ(store->encryptWithWorkKey(handle, nullptr, data.data(), 70000, kWorkKeyId.data(),
					    out.data(), &outLength),
		  COS_DATA_LEN_ERROR);
	// 65536 is the smallest length that no longer fits in two bytes.
	EXPECT_EQ(store->decryptWithWorkKey(handle, nullptr, data.data(), 65536, kWorkKeyId.data(),
					    out.data(), &outLength),
		  COS_DATA_LEN_ERROR);
	EXPECT_EQ(store->writeCert(handle, nullptr, 1, data.data(), 70000), COS_DATA_LEN_ERROR);
	// None of the oversized calls reached the card.
	EXPECT_EQ(card.requests().size(), before);
}

TEST_F(TFCardStore, CertificateCommandsOnTheWire)
{
	const TFBytes ten = seeded(10, 10);
	size_t before = card.requests().size();
	// The header is INS 82 with P2 04; its body is the length in two bytes and the index in four,
	// both big-endian: 00 0A, then 01 02 03 04, 6 bytes in all.
	ASSERT_EQ(store->writeCert(handle, nullptr, 0x01020304, ten.data(), 10), COS_OK);
	auto sent = requestsSince(before);
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_EQ(sent[0], bytes({ 0x80, 0x82, 0x00, 0x04, 0x00, 0x00, 0x06, 0x00, 0x0A, 0x01, 0x02,
				   0x03, 0x04 }));
	// A single data chunk with P1 02, the last, carries all 10 bytes.
	EXPECT_EQ(sent[1], concat(bytes({ 0x80, 0x82, 0x02, 0x00, 0x00, 0x00, 0x0A }), ten));
	TFBytes held;
	// inspect reads the simulator's store directly, without going over the wire.
	ASSERT_TRUE(card.inspect([&](const TFCardKeyStore &s) {
		return s.certificate(0x01020304, held);
	}));
	EXPECT_EQ(held, ten);

	const TFBytes cert = seeded(4500, 4500);
	ASSERT_EQ(store->writeCert(handle, nullptr, 7, cert.data(), 4500), COS_OK);
	before = card.requests().size();
	TFBytes out(5000);
	uint32_t length = static_cast<uint32_t>(out.size());
	ASSERT_EQ(store->readCert(handle, nullptr, 7, out.data(), &length), COS_OK);
	sent = requestsSince(before);
	// A read sends INS 84 with the 4-byte index, then one request per chunk naming how many bytes
	// it wants: 4000 (0FA0) with P1 01, then the last 500 (01F4) with P1 02, 4500 in all.
	ASSERT_EQ(sent.size(), 3u);
	EXPECT_EQ(sent[0], bytes({ 0x80, 0x84, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x07 }));
	EXPECT_EQ(sent[1], bytes({ 0x80, 0x84, 0x01, 0x00, 0x00, 0x00, 0x02, 0x0F, 0xA0 }));
	EXPECT_EQ(sent[2], bytes({ 0x80, 0x84, 0x02, 0x00, 0x00, 0x00, 0x02, 0x01, 0xF4 }));
	out.resize(length);
	EXPECT_EQ(out, cert);

	/* Header replies: an empty certificate, and a length of one byte. */
	card.replaceNextReply(bytes({ 0x00, 0x00, 0x90, 0x00 }));
	before = card.requests().size();
	length = static_cast<uint32_t>(out.size());
	EXPECT_EQ(store->readCert(handle, nullptr, 7, out.data(), &length), COS_OK);
	// A zero length ends the read after the header, with no chunk request.
	EXPECT_EQ(length, 0u);
	EXPECT_EQ(card.requests().size(), before + 1);
	// The length must be two bytes; a single byte is rejected.
	card.replaceNextReply(bytes({ 0x05, 0x90, 0x00 }));
	EXPECT_EQ(store->readCert(handle, nullptr, 7, out.data(), &length), COS_IN_DATA_INVALID);
	/* A chunk shorter than asked for is not a certificate of the announced length. */
	card.replaceNextReply(bytes({ 0x00, 0x0A, 0x90, 0x00 }));
	// The second reply gives only 3 of the 10 bytes announced.
	card.replaceNextReply(bytes({ 0x01, 0x02, 0x03, 0x90, 0x00 }));
	length = static_cast<uint32_t>(out.size());
	EXPECT_EQ(store->readCert(handle, nullptr, 7, out.data(), &length), COS_IN_DATA_INVALID);
	/* The card's refusal of a chunk ends the exchange. */
	card.replaceNextReply(bytes({ 0x23, 0x28, 0x90, 0x00 }));
	// 0x2328 announces 9000 bytes; the first chunk's 6A88 becomes COS_DEV_DATA_NOT_FOUND, and no
	// further chunk is asked for.
	card.replaceNextReply(bytes({ 0x6A, 0x88 }));
	before = card.requests().size();
	EXPECT_EQ(store->readCert(handle, nullptr, 7, out.data(), &length),
		  COS_DEV_DATA_NOT_FOUND);
	EXPECT_EQ(card.requests().size(), before + 2);

	before = card.requests().size();
	// Deleting one certificate sends INS 86 with P1 01 and the 4-byte index, even for an index the
	// card does not hold, which it answers as not found; deleting all is P1 00 with no body.
	EXPECT_EQ(store->deleteCert(handle, nullptr, 7), COS_OK);
	EXPECT_EQ(store->deleteCert(handle, nullptr, 0x10), COS_DEV_DATA_NOT_FOUND);
	EXPECT_EQ(store->deleteAllCerts(handle, nullptr), COS_OK);
	sent = requestsSince(before);
	ASSERT_EQ(sent.size(), 3u);
	EXPECT_EQ(sent[0], bytes({ 0x80, 0x86, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x07 }));
	EXPECT_EQ(sent[1], bytes({ 0x80, 0x86, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x10 }));
	EXPECT_EQ(sent[2], bytes({ 0x80, 0x86, 0x00, 0x00, 0x00, 0x00, 0x00 }));
	// Deleting all also removed the certificate written at the start.
	EXPECT_FALSE(card.inspect([&](const TFCardKeyStore &s) {
		return s.certificate(0x01020304, held);
	}));
}

TEST_F(TFCardStore, KeyPairsMadeOnTheCard)
{
	struct Case {
		uint32_t index, algorithm, bits;
		TFBytes request;
		size_t publicLength;
	};
	// P1 01 is algorithm 0 and 02 is algorithm 1; P2 00, 01 and 02 pick 1024, 1152 and 2048 bits;
	// the single body byte is the slot. An RSA public key is bits / 8 long, so 1024 gives 128. The
	// last case makes slot 1 again, replacing its RSA pair.
	const Case cases[] = {
		{ 1, 0, 1024, bytes({ 0x80, 0x48, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01 }), 128 },
		{ 2, 0, 1152, bytes({ 0x80, 0x48, 0x01, 0x01, 0x00, 0x00, 0x01, 0x02 }), 144 },
		{ 3, 0, 2048, bytes({ 0x80, 0x48, 0x01, 0x02, 0x00, 0x00, 0x01, 0x03 }), 256 },
		{ 1, 1, 256, bytes({ 0x80, 0x48, 0x02, 0x00, 0x00, 0x00, 0x01, 0x01 }), 64 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.bits);
		ASSERT_EQ(store->genKeyPair(handle, nullptr, c.index, c.algorithm, c.bits), COS_OK);
		EXPECT_EQ(lastRequest(), c.request);
		uint32_t length = 0;
		// A null buffer asks only for the length, yet it still sends the export command, INS 4A
		// with the slot in P1.
		ASSERT_EQ(store->exportPubKey(handle, nullptr, c.index, nullptr, &length), COS_OK);
		EXPECT_EQ(length, c.publicLength);
		EXPECT_EQ(lastRequest(), bytes({ 0x80, 0x4A, static_cast<int>(c.index), 0x00, 0x00,
						 0x00, 0x00 }));
		TFBytes key(length);
		ASSERT_EQ(store->exportPubKey(handle, nullptr, c.index, key.data(), &length), COS_OK);
		const TFBytes held = card.inspect(
			[&](const TFCardKeyStore &s) { return s.publicKey(static_cast<uint8_t>(c.index)); });
		ASSERT_FALSE(held.empty());
		// The card keeps a tag byte before the key, 01 for algorithm 0 and 02 for algorithm 1, and
		// export strips it.
		EXPECT_EQ(held[0], c.algorithm == 0 ? 0x01 : 0x02);
		EXPECT_EQ(key, TFBytes(held.begin() + 1, held.end()));

		TFBytes id(13);
		// 12 is one short of the 13-byte key ID.
		length = 12;
		EXPECT_EQ(store->getKeyID(handle, nullptr, c.index, id.data(), &length),
			  COS_BUFFER_TOO_SMALL);
		length = 13;
		ASSERT_EQ(store->getKeyID(handle, nullptr, c.index, id.data(), &length), COS_OK);
		EXPECT_EQ(id, card.inspect([&](const TFCardKeyStore &s) {
			return s.keyId(static_cast<uint8_t>(c.index));
		}));
		unsigned char loaded[2] = { 0xEE, 0xEE };
		ASSERT_EQ(store->keyLoaded(handle, nullptr, c.index, loaded), COS_OK);
		EXPECT_EQ(loaded[0], 1);
		// keyLoaded reports 1 for a loaded slot, then the algorithm plus one.
		EXPECT_EQ(loaded[1], c.algorithm + 1);
	}

	/* Combinations the card does not make, and slots it does not have. */
	const size_t before = card.requests().size();
	// Refused are 512 bits, algorithm 1 at 1024, algorithm 2, and slots 0 and 4; only slots 1 to 3
	// are taken.
	const uint32_t refused[][3] = { { 1, 0, 512 }, { 1, 1, 1024 }, { 1, 2, 256 },
					{ 0, 0, 1024 }, { 4, 1, 256 } };
	for (const auto &r : refused)
		EXPECT_EQ(store->genKeyPair(handle, nullptr, r[0], r[1], r[2]), COS_ARGUMENTBAD);
	uint32_t length = 64;
	unsigned char out[64];
	EXPECT_EQ(store->exportPubKey(handle, nullptr, 0, out, &length), COS_ARGUMENTBAD);
	EXPECT_EQ(store->getKeyID(handle, nullptr, 4, out, &length), COS_ARGUMENTBAD);
	EXPECT_EQ(store->keyLoaded(handle, nullptr, 1, nullptr), COS_ARGUMENTBAD);
	EXPECT_EQ(store->exportPubKey(handle, nullptr, 1, out, nullptr), COS_ARGUMENTBAD);
	// None of these calls reached the card.
	EXPECT_EQ(card.requests().size(), before);
}

TEST_F(TFCardStore, ExportedPublicKeyTags)
{
	struct Case {
		const char *what;
		TFBytes reply;
		COSRet expected;
		size_t handedOut;
	};
	// A reply made of the tag byte, n seeded bytes and 90 00.
	const auto tagged = [](int tag, size_t n) {
		TFBytes r = seeded(n, static_cast<uint32_t>(n));
		r.insert(r.begin(), static_cast<uint8_t>(tag));
		r.push_back(0x90);
		r.push_back(0x00);
		return r;
	};
	// Tag 02 needs exactly 64 bytes, and tag 01 needs 128, 144 or 256; any other tag passes at any
	// length. A reply with no data, or a refusal, is an error.
	const Case cases[] = {
		{ "curve key", tagged(0x02, 64), COS_OK, 64 },
		{ "curve key one short", tagged(0x02, 63), COS_IN_DATA_INVALID, 0 },
		{ "other tag", tagged(0x05, 10), COS_OK, 10 },
		{ "RSA 1024", tagged(0x01, 128), COS_OK, 128 },
		{ "RSA 1152", tagged(0x01, 144), COS_OK, 144 },
		{ "RSA 2048", tagged(0x01, 256), COS_OK, 256 },
		{ "RSA of another size", tagged(0x01, 127), COS_IN_DATA_INVALID, 0 },
		{ "no data at all", bytes({ 0x90, 0x00 }), COS_IN_DATA_INVALID, 0 },
		{ "refused", bytes({ 0x6A, 0x88 }), COS_DEV_DATA_NOT_FOUND, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		card.replaceNextReply(c.reply);
		TFBytes out(300, 0xEE);
		uint32_t length = static_cast<uint32_t>(out.size());
		// Slot 2 is asked for, but the replaced reply decides the outcome.
		ASSERT_EQ(store->exportPubKey(handle, nullptr, 2, out.data(), &length), c.expected);
		if (c.expected != COS_OK)
			continue;
		EXPECT_EQ(length, c.handedOut);
		// What is handed out is the reply without its tag and status word.
		EXPECT_EQ(TFBytes(out.begin(), out.begin() + static_cast<long>(length)),
			  TFBytes(c.reply.begin() + 1, c.reply.end() - 2));
	}
}

TEST_F(TFCardStore, KeyImportsOnTheWire)
{
	ASSERT_EQ(store->importMainKey(handle, nullptr, kMainKeyId.data(), kMainKey.data(), 16, 16,
				       1),
		  COS_OK);
	// P2 holds algorithm 1; the body is the 13-byte ID, the key length 0x10 and the 16-byte key:
	// 13 + 1 + 16 = 30, or 0x1E.
	EXPECT_EQ(lastRequest(), concat(concat(concat(bytes({ 0x80, 0x4C, 0x00, 0x01, 0x00, 0x00,
								0x1E }),
						      kMainKeyId),
					       bytes({ 0x10 })),
					kMainKey));
	const TFBytes wrapped = aes(EVP_aes_128_ecb(), kMainKey, kWorkKey);
	ASSERT_EQ(store->importWorkKey(handle, nullptr, kWorkKeyId.data(), wrapped.data(), 16, 16, 2,
				       0xA1, 0xB2),
		  COS_OK);
	// The work key is INS 4E with algorithm 2 in P2; the body is the ID, the 16-byte wrapped key
	// and the two trailing bytes as given: 13 + 16 + 2 = 31, or 0x1F.
	EXPECT_EQ(lastRequest(), concat(concat(concat(bytes({ 0x80, 0x4E, 0x00, 0x02, 0x00, 0x00,
								0x1F }),
						      kWorkKeyId),
					       wrapped),
					bytes({ 0xA1, 0xB2 })));
	EXPECT_TRUE(card.inspect([](const TFCardKeyStore &s) { return s.mainKeyLoaded(); }));
	EXPECT_EQ(card.inspect([](const TFCardKeyStore &s) { return s.workKeyCount(); }), 1u);

	const size_t before = card.requests().size();
	const unsigned char *id = kMainKeyId.data();
	const unsigned char *key = kMainKey.data();
	struct Refused {
		const unsigned char *id, *key;
		uint32_t dataLength, keyLength, algorithm;
	};
	// A null ID or key, a data length of 0, a key length of 24, and algorithm 0 or 3 are each
	// refused for the main key.
	const Refused mains[] = { { nullptr, key, 16, 16, 1 }, { id, nullptr, 16, 16, 1 },
				  { id, key, 0, 16, 1 },       { id, key, 16, 24, 1 },
				  { id, key, 16, 16, 0 },      { id, key, 16, 16, 3 } };
	for (const auto &r : mains)
		EXPECT_EQ(store->importMainKey(handle, nullptr, r.id, r.key, r.dataLength,
					       r.keyLength, r.algorithm),
			  COS_ARGUMENTBAD);
	// For the work key, both lengths must be 16, so 15 in either is refused, as are algorithms 0
	// and 3.
	const Refused works[] = { { nullptr, key, 16, 16, 1 }, { id, nullptr, 16, 16, 1 },
				  { id, key, 15, 16, 1 },      { id, key, 16, 15, 1 },
				  { id, key, 16, 16, 0 },      { id, key, 16, 16, 3 } };
	for (const auto &r : works)
		EXPECT_EQ(store->importWorkKey(handle, nullptr, r.id, r.key, r.dataLength,
					       r.keyLength, r.algorithm, 0, 0),
			  COS_ARGUMENTBAD);
	// None of the refused imports reached the card.
	EXPECT_EQ(card.requests().size(), before);
}

TEST_F(TFCardStore, DestroyAsksForEverySlotAndIgnoresRefusals)
{
	// A key pair in slot 2 and both keys are loaded, so there is something to destroy.
	ASSERT_EQ(store->genKeyPair(handle, nullptr, 2, 1, 256), COS_OK);
	loadWorkKey();
	size_t before = card.requests().size();
	ASSERT_EQ(store->destroySEKey(handle, nullptr), COS_OK);
	// One INS 54 for each P1 from 0 to 3, whatever is loaded.
	const std::vector<TFBytes> expected = {
		bytes({ 0x80, 0x54, 0x00, 0x00, 0x00, 0x00, 0x00 }),
		bytes({ 0x80, 0x54, 0x01, 0x00, 0x00, 0x00, 0x00 }),
		bytes({ 0x80, 0x54, 0x02, 0x00, 0x00, 0x00, 0x00 }),
		bytes({ 0x80, 0x54, 0x03, 0x00, 0x00, 0x00, 0x00 }),
	};
	EXPECT_EQ(requestsSince(before), expected);
	EXPECT_FALSE(card.inspect([](const TFCardKeyStore &s) { return s.slotLoaded(2); }));
	EXPECT_FALSE(card.inspect([](const TFCardKeyStore &s) { return s.mainKeyLoaded(); }));
	EXPECT_EQ(card.inspect([](const TFCardKeyStore &s) { return s.workKeyCount(); }), 0u);

	// With the card refusing INS 54 with 6985, destroy still sends all four commands and reports
	// success.
	card.refuse(0x54, 0x6985);
	before = card.requests().size();
	EXPECT_EQ(store->destroySEKey(handle, nullptr), COS_OK);
	EXPECT_EQ(requestsSince(before), expected);
}

TEST_F(TFCardStore, IdentityFlashAndFreeSpace)
{
	uint32_t length = 0;
	// A null buffer returns only the length; the identity is read with INS 56.
	ASSERT_EQ(store->whoAmI(handle, nullptr, nullptr, &length), COS_OK);
	EXPECT_EQ(length, TFCardKeyStore::kWhoAmI.size());
	EXPECT_EQ(lastRequest(), bytes({ 0x80, 0x56, 0x00, 0x00, 0x00, 0x00, 0x00 }));
	std::string id(length, '\0');
	ASSERT_EQ(store->whoAmI(handle, nullptr, reinterpret_cast<unsigned char *>(&id[0]), &length),
		  COS_OK);
	/* The card sends the four digits as values 2, 0, 2, 6. */
	EXPECT_EQ(id, "KRVN-TF-S2026E17");
	// A replaced reply is handed out as it is, whatever it holds.
	card.replaceNextReply(bytes({ 1, 2, 3, 4, 5, 0x90, 0x00 }));
	TFBytes out(32, 0xEE);
	length = static_cast<uint32_t>(out.size());
	ASSERT_EQ(store->whoAmI(handle, nullptr, out.data(), &length), COS_OK);
	EXPECT_EQ(TFBytes(out.begin(), out.begin() + static_cast<long>(length)),
		  bytes({ 1, 2, 3, 4, 5 }));

	length = 7;
	EXPECT_EQ(store->getFlashID(handle, nullptr, out.data(), &length), COS_BUFFER_TOO_SMALL);
	// When the buffer is too small, the length is left as it was given, not set to the size
	// needed.
	EXPECT_EQ(length, 7u);
	length = static_cast<uint32_t>(out.size());
	ASSERT_EQ(store->getFlashID(handle, nullptr, out.data(), &length), COS_OK);
	EXPECT_EQ(lastRequest(), bytes({ 0x80, 0x92, 0x00, 0x00, 0x00, 0x00, 0x00 }));
	EXPECT_EQ(TFBytes(out.begin(), out.begin() + static_cast<long>(length)),
		  TFCardKeyStore::kFlashId);

	uint32_t size = 0;
	ASSERT_EQ(store->getFreeSpaceSize(handle, nullptr, &size), COS_OK);
	EXPECT_EQ(lastRequest(), bytes({ 0x80, 0x88, 0x00, 0x00, 0x00, 0x00, 0x00 }));
	EXPECT_EQ(size, card.inspect([](const TFCardKeyStore &s) { return s.freeSpace(); }));
	struct Case {
		TFBytes reply;
		COSRet expected;
		uint32_t size;
	};
	// The size must be exactly three big-endian bytes, so 01 00 00 is 65536; two or four bytes are
	// rejected and leave the output at 77, and 6A84 becomes COS_DEV_STORAGE_FULL.
	const Case cases[] = {
		{ bytes({ 0x01, 0x00, 0x00, 0x90, 0x00 }), COS_OK, 65536 },
		{ bytes({ 0xFF, 0xFF, 0xFF, 0x90, 0x00 }), COS_OK, 0xFFFFFF },
		{ bytes({ 0x01, 0x00, 0x90, 0x00 }), COS_IN_DATA_INVALID, 77 },
		{ bytes({ 0x00, 0x01, 0x00, 0x00, 0x90, 0x00 }), COS_IN_DATA_INVALID, 77 },
		{ bytes({ 0x6A, 0x84 }), COS_DEV_STORAGE_FULL, 77 },
	};
	for (const Case &c : cases) {
		card.replaceNextReply(c.reply);
		size = 77;
		EXPECT_EQ(store->getFreeSpaceSize(handle, nullptr, &size), c.expected);
		EXPECT_EQ(size, c.size);
	}
	// A null output is refused with COS_RECVPARSER_INVALID, not COS_ARGUMENTBAD.
	EXPECT_EQ(store->getFreeSpaceSize(handle, nullptr, nullptr), COS_RECVPARSER_INVALID);

	unsigned char loaded[2] = { 0xEE, 0xEE };
	// keyLoaded needs a 2-byte reply; 3 bytes are rejected and the output is left untouched.
	card.replaceNextReply(bytes({ 0x01, 0x02, 0x03, 0x90, 0x00 }));
	EXPECT_EQ(store->keyLoaded(handle, nullptr, 1, loaded), COS_IN_DATA_INVALID);
	EXPECT_EQ(loaded[0], 0xEE);
}

/* Connect, open the card with its PIN, make and export a key pair, store a
 * certificate and read it back, and encrypt and decrypt under a work key. */
TEST_F(TFCardStore, CardScenario)
{
	const TFBytes pin = bytes({ '2', '4', '6', '8', '0', '1' });
	ASSERT_EQ(COSAPI_InitPIN(connection, nullptr, 1, pin.data(), pin.size()), COS_OK);
	ASSERT_EQ(COSAPI_VerifyPIN(connection, nullptr, 1, pin.data(), pin.size()), COS_OK);
	EXPECT_TRUE(card.pinVerified());

	ASSERT_EQ(store->genKeyPair(handle, nullptr, 1, 0, 1024), COS_OK);
	TFBytes publicKey(256);
	uint32_t length = static_cast<uint32_t>(publicKey.size());
	ASSERT_EQ(store->exportPubKey(handle, nullptr, 1, publicKey.data(), &length), COS_OK);
	publicKey.resize(length);
	const TFBytes held =
		card.inspect([](const TFCardKeyStore &s) { return s.publicKey(1); });
	// The card's copy is the exported key behind tag 01.
	EXPECT_EQ(concat(bytes({ 0x01 }), publicKey), held);

	uint32_t freeBefore = 0;
	ASSERT_EQ(store->getFreeSpaceSize(handle, nullptr, &freeBefore), COS_OK);
	const TFBytes cert = seeded(4500, 0xCE27);
	ASSERT_EQ(store->writeCert(handle, nullptr, 0x00C0FFEE, cert.data(), 4500), COS_OK);
	TFBytes stored;
	ASSERT_TRUE(card.inspect(
		[&](const TFCardKeyStore &s) { return s.certificate(0x00C0FFEE, stored); }));
	EXPECT_EQ(stored, cert);
	length = 0;
	// A null buffer returns only the stored length.
	ASSERT_EQ(store->readCert(handle, nullptr, 0x00C0FFEE, nullptr, &length), COS_OK);
	ASSERT_EQ(length, 4500u);
	TFBytes back(length);
	ASSERT_EQ(store->readCert(handle, nullptr, 0x00C0FFEE, back.data(), &length), COS_OK);
	EXPECT_EQ(back, cert);
	uint32_t freeAfter = 0;
	ASSERT_EQ(store->getFreeSpaceSize(handle, nullptr, &freeAfter), COS_OK);
	// Writing the 4500-byte certificate takes exactly 4500 from the free space.
	EXPECT_EQ(freeBefore - freeAfter, 4500u);

	loadWorkKey();
	const TFBytes plain = seeded(9000, 0x9000);
	TFBytes sealed(9000);
	length = static_cast<uint32_t>(sealed.size());
	ASSERT_EQ(store->encryptWithWorkKey(handle, nullptr, plain.data(), 9000, kWorkKeyId.data(),
					    sealed.data(), &length),
		  COS_OK);
	// The output is as long as the input, as CTR gives.
	ASSERT_EQ(length, 9000u);
	EXPECT_NE(sealed, plain);
	TFBytes opened(9000);
	length = static_cast<uint32_t>(opened.size());
	const size_t decryptFrom = card.requests().size();
	ASSERT_EQ(store->decryptWithWorkKey(handle, nullptr, sealed.data(), 9000, kWorkKeyId.data(),
					    opened.data(), &length),
		  COS_OK);
	EXPECT_EQ(opened, plain);
	/* Decryption is INS 52: header, then chunks 01, 01, 02. */
	const auto decryptSent = requestsSince(decryptFrom);
	// 9000 bytes split into 4000, 4000 and 1000, plus the header.
	ASSERT_EQ(decryptSent.size(), 4u);
	EXPECT_EQ(head(decryptSent[0]), bytes({ 0x80, 0x52, 0x00, 0x00 }));
	EXPECT_EQ(head(decryptSent[3]), bytes({ 0x80, 0x52, 0x02, 0x00 }));

	/* A key the card does not hold stops at the header command. */
	const TFBytes unknown(13, 0x55);
	const size_t before = card.requests().size();
	length = static_cast<uint32_t>(opened.size());
	EXPECT_EQ(store->encryptWithWorkKey(handle, nullptr, plain.data(), 9000, unknown.data(),
					    opened.data(), &length),
		  COS_DEV_DATA_NOT_FOUND);
	// Only the header went out.
	EXPECT_EQ(card.requests().size(), before + 1);
}

// With no transport, every store call fails with COS_BASEAPI_INVALID, even with a null handle.
TEST(TFCardStoreApi, MissingTransportAndArguments)
{
	NRTBAPI_CCoreTF api(nullptr);
	unsigned char out[16];
	uint32_t length = sizeof out;
	uint32_t size = 0;
	EXPECT_EQ(api.getKeyID(nullptr, nullptr, 1, out, &length), COS_BASEAPI_INVALID);
	EXPECT_EQ(api.keyLoaded(nullptr, nullptr, 1, out), COS_BASEAPI_INVALID);
	EXPECT_EQ(api.genKeyPair(nullptr, nullptr, 1, 0, 1024), COS_BASEAPI_INVALID);
	EXPECT_EQ(api.exportPubKey(nullptr, nullptr, 1, out, &length), COS_BASEAPI_INVALID);
	EXPECT_EQ(api.importMainKey(nullptr, nullptr, out, out, 16, 16, 1), COS_BASEAPI_INVALID);
	EXPECT_EQ(api.importWorkKey(nullptr, nullptr, out, out, 16, 16, 1, 0, 0),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(api.encryptWithWorkKey(nullptr, nullptr, out, 4, out, out, &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(api.decryptWithWorkKey(nullptr, nullptr, out, 4, out, out, &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(api.destroySEKey(nullptr, nullptr), COS_BASEAPI_INVALID);
	EXPECT_EQ(api.whoAmI(nullptr, nullptr, out, &length), COS_BASEAPI_INVALID);
	EXPECT_EQ(api.getFlashID(nullptr, nullptr, out, &length), COS_BASEAPI_INVALID);
	EXPECT_EQ(api.writeCert(nullptr, nullptr, 1, out, 4), COS_BASEAPI_INVALID);
	EXPECT_EQ(api.deleteCert(nullptr, nullptr, 1), COS_BASEAPI_INVALID);
	EXPECT_EQ(api.readCert(nullptr, nullptr, 1, out, &length), COS_BASEAPI_INVALID);
	EXPECT_EQ(api.getFreeSpaceSize(nullptr, nullptr, &size), COS_BASEAPI_INVALID);
	EXPECT_EQ(api.deleteAllCerts(nullptr, nullptr), COS_BASEAPI_INVALID);
}

// A null key ID, null data, a zero data length and a null length pointer are each refused with
// COS_ARGUMENTBAD, and the request count shows nothing was sent.
TEST_F(TFCardStore, MissingDataIsRefusedBeforeSending)
{
	unsigned char out[16];
	uint32_t length = sizeof out;
	const size_t before = card.requests().size();
	const unsigned char *id = kWorkKeyId.data();
	EXPECT_EQ(store->encryptWithWorkKey(handle, nullptr, out, 4, nullptr, out, &length),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(store->encryptWithWorkKey(handle, nullptr, nullptr, 4, id, out, &length),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(store->decryptWithWorkKey(handle, nullptr, out, 0, id, out, &length),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(store->decryptWithWorkKey(handle, nullptr, out, 4, id, out, nullptr),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(store->writeCert(handle, nullptr, 1, nullptr, 4), COS_ARGUMENTBAD);
	EXPECT_EQ(store->writeCert(handle, nullptr, 1, out, 0), COS_ARGUMENTBAD);
	EXPECT_EQ(store->readCert(handle, nullptr, 1, out, nullptr), COS_ARGUMENTBAD);
	EXPECT_EQ(store->whoAmI(handle, nullptr, out, nullptr), COS_ARGUMENTBAD);
	EXPECT_EQ(store->getFlashID(handle, nullptr, out, nullptr), COS_ARGUMENTBAD);
	EXPECT_EQ(card.requests().size(), before);
}

} /* namespace */
