/* SM2 ciphertexts from a device: the raw C1x || C1y || C3 || C2 form taken
 * by the decryption, and the DER form its helpers translate to. */
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSm2Ciphertext.h"
#include "FuzzInput.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	/* A fixed scalar below the curve order: the decryption needs some key,
	 * and the seeds were encrypted to it. */
	static const unsigned char priv[32] = {
		0x39, 0x45, 0x20, 0x8f, 0x7b, 0x21, 0x44, 0xb1, 0x3f, 0x36, 0xe3,
		0x8a, 0xc6, 0xd3, 0x9f, 0x95, 0x88, 0x93, 0x93, 0x69, 0x28, 0x60,
		0xb5, 0x1a, 0x42, 0xfb, 0x81, 0xef, 0x4d, 0xf7, 0xc5, 0xb8,
	};
	const ExactCopy in(data, size);

	unsigned char plain[256];
	size_t plainLength = sizeof plain;
	if (CommUtil_sm2_decrypt(priv, sizeof priv, in.data(), in.size(), plain, &plainLength) ==
	    COMMUTIL_OK)
		require(plainLength + 96 == in.size());

	const unsigned char *p = in.data();
	SM2_Inner_Ciphertext *parts =
		d2i_SM2_Inner_Ciphertext(nullptr, &p, static_cast<long>(in.size()));
	if (parts) {
		require(p <= in.data() + in.size());
		unsigned char *der = nullptr;
		const int derLength = i2d_SM2_Inner_Ciphertext(parts, &der);
		require(derLength != 0);
		OPENSSL_free(der);
		SM2_Inner_Ciphertext_free(parts);
	}
	return 0;
}
