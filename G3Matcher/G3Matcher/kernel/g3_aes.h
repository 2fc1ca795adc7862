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

#ifdef __cplusplus
}
#endif

#endif
