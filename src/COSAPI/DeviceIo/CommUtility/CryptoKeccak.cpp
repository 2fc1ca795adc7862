/* Keccak-256 with the submission's padding, as Ethereum and the devices use
 * it; the crypto library only offers the FIPS 202 padding. */
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoInternal.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoKeccak.h"

#include <openssl/crypto.h>

#include <cstring>

namespace cosapi {

namespace {

// Keccak-f[1600] runs 24 rounds, and each round XORs one entry of kRoundConstants into lane 0
// during iota.
constexpr unsigned kRounds = 24;

constexpr uint64_t kRoundConstants[kRounds] = {
	0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL,
	0x8000000080008000ULL, 0x000000000000808bULL, 0x0000000080000001ULL,
	0x8000000080008081ULL, 0x8000000000008009ULL, 0x000000000000008aULL,
	0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
	0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL,
	0x8000000000008003ULL, 0x8000000000008002ULL, 0x8000000000000080ULL,
	0x000000000000800aULL, 0x800000008000000aULL, 0x8000000080008081ULL,
	0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};

/* Rotation offsets and lane order of the combined rho and pi steps. */
constexpr unsigned kRotation[24] = {
	1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 2, 14,
	27, 41, 56, 8, 25, 43, 62, 18, 39, 61, 20, 44,
};
// This table works with kRotation. Step i writes the carried lane, rotated by kRotation[i], into
// lane kPiLane[i]. Its 24 entries are lanes 1 to 24, each exactly once, so lane 0 is the only lane
// that rho and pi leave in place.
constexpr unsigned kPiLane[24] = {
	10, 7, 11, 17, 18, 3, 5, 16, 8, 21, 24, 4,
	15, 23, 19, 13, 12, 2, 20, 14, 22, 9, 6, 1,
};

// n must lie in 1..63, because n = 0 would shift by 64, which C++ leaves undefined. The callers
// pass 1 or a kRotation entry, and those range from 1 to 62.
inline uint64_t rotl(uint64_t x, unsigned n)
{
	return (x << n) | (x >> (64 - n));
}

// Capacity is twice the digest size, counted in 64-bit words, and the rest of the 25 lanes is the
// rate. For 256 bits that gives 8 capacity words and a rate of 17 words (136 bytes); 384 gives 13
// rate words and 512 gives 9.
void init(sha3_context *ctx, unsigned bits)
{
	std::memset(ctx, 0, sizeof(*ctx));
	ctx->capacityWords = 2 * bits / 64;
}

} /* namespace */

// The state is permuted in place. Lane x of row y sits at s[x + 5y], so i walks columns and j
// walks rows.
void keccakf(uint64_t s[25])
{
	uint64_t bc[5];
	for (unsigned round = 0; round < kRounds; ++round) {
		/* theta */
		for (unsigned i = 0; i < 5; ++i)
			bc[i] = s[i] ^ s[i + 5] ^ s[i + 10] ^ s[i + 15] ^ s[i + 20];
		for (unsigned i = 0; i < 5; ++i) {
			// Theta XORs into each column the parity of the column to its left and the parity of
			// the column to its right, rotated by 1.
			uint64_t t = bc[(i + 4) % 5] ^ rotl(bc[(i + 1) % 5], 1);
			for (unsigned j = 0; j < 25; j += 5)
				s[j + i] ^= t;
		}
		/* rho and pi */
		uint64_t t = s[1];
		// Starting from lane 1, each step writes the displaced lane's value into its new place and
		// carries the overwritten value on to the next step.
		for (unsigned i = 0; i < 24; ++i) {
			unsigned j = kPiLane[i];
			uint64_t next = s[j];
			s[j] = rotl(t, kRotation[i]);
			t = next;
		}
		/* chi */
		for (unsigned j = 0; j < 25; j += 5) {
			// The row is copied first because chi needs each neighbour's value from before this
			// round. Updating in place would feed new values into later lanes.
			for (unsigned i = 0; i < 5; ++i)
				bc[i] = s[j + i];
			for (unsigned i = 0; i < 5; ++i)
				s[j + i] ^= (~bc[(i + 1) % 5]) & bc[(i + 2) % 5];
		}
		/* iota */
		s[0] ^= kRoundConstants[round];
	}
}

void sha3_Init256(sha3_context *ctx)
{
	init(ctx, 256);
}

void sha3_Init384(sha3_context *ctx)
{
	init(ctx, 384);
}

void sha3_Init512(sha3_context *ctx)
{
	init(ctx, 512);
}

// Bytes collect little-endian in saved until 8 are present. The word is then XORed into lane
// wordIndex, and the permutation runs once the rate is full; for 256 that happens after 136 bytes.
// The byte cursor and the partial word persist in ctx, so input may be split across calls at any
// byte.
void sha3_Update(sha3_context *ctx, const void *data, size_t len)
{
	const uint8_t *bytes = static_cast<const uint8_t *>(data);
	const unsigned rateWords = 25 - ctx->capacityWords;
	for (size_t i = 0; i < len; ++i) {
		ctx->saved |= static_cast<uint64_t>(bytes[i]) << (8 * ctx->byteIndex);
		if (++ctx->byteIndex < 8)
			continue;
		ctx->s[ctx->wordIndex] ^= ctx->saved;
		ctx->saved = 0;
		ctx->byteIndex = 0;
		if (++ctx->wordIndex == rateWords) {
			keccakf(ctx->s);
			ctx->wordIndex = 0;
		}
	}
}

const uint8_t *sha3_Finalize(sha3_context *ctx)
{
	const unsigned rateWords = 25 - ctx->capacityWords;
	// Keccak padding puts 0x01 right after the last message byte and sets the top bit of the last
	// rate byte. When only one rate byte is free, both land in that byte and give 0x81.
	ctx->s[ctx->wordIndex] ^= ctx->saved ^ (static_cast<uint64_t>(0x01) << (8 * ctx->byteIndex));
	ctx->s[rateWords - 1] ^= 0x8000000000000000ULL;
	keccakf(ctx->s);

	// The digest is capacityWords * 4 bytes (32 for 256, 48 for 384, 64 for 512), read
	// little-endian from the first lanes. All three fit in the rate, so one permutation is enough.
	const unsigned digestBytes = ctx->capacityWords * 4;
	for (unsigned i = 0; i < digestBytes; ++i)
		ctx->digest[i] = static_cast<uint8_t>(ctx->s[i / 8] >> (8 * (i % 8)));
	// The returned pointer points into ctx. It stays valid only while ctx lives and is not
	// initialised again.
	return ctx->digest;
}

} /* namespace cosapi */

extern "C" {

// This computes a one-shot Keccak-256. A null out turns the call into a size query that reports
// 32, and empty input is refused.
CommUtilRet CommUtil_sha3(const unsigned char *in, size_t inLen, unsigned char *out,
			  size_t *outLen)
{
	constexpr size_t kDigestLen = 32;
	if (!in || inLen == 0 || inLen > cosapi::crypto::kMaxInput || !outLen)
		return COMMUTIL_ARGUMENTBAD;
	if (!out) {
		*outLen = kDigestLen;
		return COMMUTIL_OK;
	}
	if (*outLen < kDigestLen)
		return COMMUTIL_BUFFER_TOO_SMALL;

	cosapi::sha3_context ctx;
	cosapi::sha3_Init256(&ctx);
	cosapi::sha3_Update(&ctx, in, inLen);
	std::memcpy(out, cosapi::sha3_Finalize(&ctx), kDigestLen);
	// The context holds state derived from the message, so it is wiped before returning.
	OPENSSL_cleanse(&ctx, sizeof(ctx));
	*outLen = kDigestLen;
	return COMMUTIL_OK;
}

} /* extern "C" */
