// The algorithm's own AES (128-bit blocks; 128-, 192- and 256-bit keys) with
// ECB, CBC, OFB, CFB-128 and CTR. Data is transformed in place, whole blocks
// only: a trailing partial block is left as it is, nothing is padded.
#ifndef G3_AES_H
#define G3_AES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
	AES_MODE_ECB = 1,
	AES_MODE_CBC = 2,
	AES_MODE_OFB = 3,
	AES_MODE_CFB = 4,
	AES_MODE_CTR = 5,
};

// key_length is in bytes (16, 24 or 32; anything else leaves the data
// alone). The 16-byte iv is read only and may be null in ECB mode.
void AESEncrypt(uint8_t *data, const uint8_t *key, uint32_t length, uint32_t key_length,
		const uint8_t *iv, int mode);
void AESDecrypt(uint8_t *data, const uint8_t *key, uint32_t length, uint32_t key_length,
		const uint8_t *iv, int mode);

// CBC under the program's fixed IV 00 01 02 .. 0F. A fixed IV shows equal
// leading blocks of two messages under one key: only for keys used once.
// 1 when the data were transformed (a length below one block included), 0
// for a null argument or a key length that is no AES size.
int AESEncryptFixedIv(uint8_t *data, const uint8_t *key, uint32_t length, uint32_t key_length);
int AESDecryptFixedIv(uint8_t *data, const uint8_t *key, uint32_t length, uint32_t key_length);

#define AES_MAX_ROUND_KEY_BYTES 240

// Byte-oriented key schedule: the Nr + 1 round keys of 16 bytes each, in
// the order the cipher uses them. With inverse set, the schedule of the
// equivalent inverse cipher (rounds reversed, InvMixColumns applied to the
// inner round keys). Returns Nr, or 0 for a key length that is no AES size.
int KeyExpan(const uint8_t *key, uint32_t key_length, uint8_t round_keys[AES_MAX_ROUND_KEY_BYTES],
	     int inverse);
// out = matrix x in over GF(2^8); in and out may be the same column.
void MatrixMultiplication(const uint8_t matrix[4][4], const uint8_t in[4], uint8_t out[4]);

#ifdef __cplusplus
}
#endif

#endif
