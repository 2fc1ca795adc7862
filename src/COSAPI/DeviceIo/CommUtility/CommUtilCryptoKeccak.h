/* The Keccak sponge behind CommUtil_sha3: Keccak-f[1600] with the original
 * Keccak padding (pad byte 0x01), as used before FIPS 202 fixed SHA-3. */
#ifndef COSAPI_COMMUTIL_COMMUTILCRYPTOKECCAK_H
#define COSAPI_COMMUTIL_COMMUTILCRYPTOKECCAK_H

#include <cstddef>
#include <cstdint>

namespace cosapi {

struct sha3_context {
	uint64_t saved;            /* bytes of a lane not yet complete */
	uint64_t s[25];            /* the state */
	unsigned byteIndex;        /* 0..7 bytes in saved */
	unsigned wordIndex;        /* next lane of the rate */
	unsigned capacityWords;    /* 2 x digest bits / 64 */
	uint8_t digest[64];        /* filled by sha3_Finalize */
};

void keccakf(uint64_t s[25]);

void sha3_Init256(sha3_context *ctx);
void sha3_Init384(sha3_context *ctx);
void sha3_Init512(sha3_context *ctx);
void sha3_Update(sha3_context *ctx, const void *data, size_t len);
/* Returns the digest (32, 48 or 64 bytes as initialised), kept in ctx. */
const uint8_t *sha3_Finalize(sha3_context *ctx);

} /* namespace cosapi */

#endif
