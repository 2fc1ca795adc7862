// The 'D' wrapper in which templates and probe features leave and re-enter
// the algorithm, the template check in the 'E' header, and the pack and
// unpack steps that chain compression, check and encryption.
#ifndef ZEDI_G3_TEMPLATE_CIPHER_H
#define ZEDI_G3_TEMPLATE_CIPHER_H

#include <stdint.h>

#include "g3_feature.h"

#ifdef __cplusplus
extern "C" {
#endif

#define G3_WRAP_TAG 0x44
#define G3_WRAP_HEAD_BYTES 4
#define G3_WRAP_MAX_BYTES 0x46005

// key_selector: nonzero = enrolled-template key, 0 = probe key. The buffer
// must hold *length + 5 bytes.
int g3api_encrypt_feature(uint8_t *buffer, int *length, int key_selector);
int g3api_decrypt_feature(uint8_t *buffer, int *length, int key_selector);

void zedi_hash(const uint8_t *data, uint32_t length, uint8_t digest[16]);
uint32_t hash_value(const uint8_t *data, uint32_t length);

int g3_compress_enroll_feature_with_crc(const g3_enroll_feature *e, uint8_t **container, int *length);
int check_g3_compressed_crc(const uint8_t *container, int length);
int set_easy_mode_counter(uint8_t *container, int length, uint8_t counter);
int get_easy_mode_counter(const uint8_t *container, int length, uint8_t *counter);

// Output is a new block (KSFree) of the wrapped template.
int g3_pack_enroll_template(const g3_enroll_feature *e, uint8_t **out, int *length, const uint8_t *counter);
// *entry receives a container for 64 sub-features, also when a later step
// fails; the caller frees it.
int g3_unpack_enroll_template(g3_enroll_feature **entry, const uint8_t *wrapped, int length,
			      uint8_t *counter);
int g3_unpack_verify_template(g3_feature **feature, const uint8_t *wrapped, int length);

#ifdef __cplusplus
}
#endif

#endif
