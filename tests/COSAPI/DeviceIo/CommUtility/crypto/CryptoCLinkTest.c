/* The crypto helper header from a C program. */
#include <stdio.h>
#include <string.h>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"

/* Exits with 1 when any of the three checks fails, so the build can run it as a test of the C
   interface. */
int main(void)
{
	static const unsigned char key[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
					      0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
	static const unsigned char sm4[16] = {0x68, 0x1e, 0xdf, 0x34, 0xd2, 0x06, 0x96, 0x5e,
					      0x86, 0xb3, 0xe9, 0x4f, 0x53, 0x6e, 0x42, 0x46};
	unsigned char out[32];
	size_t len = 0;
	int failures = 0;

	/* Key and plaintext are the same 16 bytes, and padding is off, so the output is exactly one
	   block. */
	if (CommUtil_sm4_ecb(key, key, 16, out, &len, 0, 1) != COMMUTIL_OK || len != 16 ||
	    memcmp(out, sm4, 16) != 0) {
		fprintf(stderr, "sm4 known answer failed\n");
		failures++;
	}
	/* len is reset to the buffer size because the digest helpers read it as a capacity. */
	len = sizeof(out);
	if (CommUtil_sha256((const unsigned char *)"abc", 3, out, &len) != COMMUTIL_OK ||
	    len != 32 || out[0] != 0xba || out[31] != 0xad) {
		fprintf(stderr, "sha256 known answer failed\n");
		failures++;
	}
	/* Passes len as the digest left it; only the refusal code is checked. */
	if (CommUtil_ec_get_order_ex(COMMUTIL_CURVE_ED25519, out, &len) != COMMUTIL_CURVE_UNSUPPORTED) {
		fprintf(stderr, "ed25519 order not refused\n");
		failures++;
	}
	return failures ? 1 : 0;
}
