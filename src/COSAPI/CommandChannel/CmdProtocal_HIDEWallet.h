/* Framing of the HID e-wallet channel: APDUs and raw byte streams, plain or
 * enciphered with AES-256-CBC under a length-prefixed padding (BE16 length,
 * data, k bytes of value k up to the block). The report layer of
 * BaseAPIEx_HIDEWallet adds the headers. */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_HIDEWALLET_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_HIDEWALLET_H

#include <cstddef>

#include "COSAPI/CommandChannel/CmdProtocal.h"

class CmdProtocal_HIDEWallet : public CmdProtocal
{
public:
	CmdProtocal_HIDEWallet() = default;
	~CmdProtocal_HIDEWallet() override;

	/* key null = plain; the little-endian APDU set always travels plain. */
	COSRet wrapCmd(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
		       unsigned char *out, size_t *outLength) override;
	/* The request bytes built (and enciphered) once. */
	COSRet wrapRequest(const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
			   cosapi::crypto::SecretBytes &out) override;
	COSRet unwrapCmd(const CmdCryptParam *key, ProtocalParam *param, const unsigned char *in,
			 size_t inLength, CmdSet *reply) override;

	/* Null out stores the ciphertext length; a smaller *outLength stores
	 * it and is BUFFER_TOO_SMALL. A plaintext over 65,535 bytes cannot be
	 * announced: DATA_LEN_ERROR. */
	static COSRet encryptData(const unsigned char *key, const unsigned char *iv,
				  const unsigned char *in, size_t inLength, unsigned char *out,
				  size_t *outLength);
	/* A body that is not whole blocks, or whose length or padding is
	 * wrong, is RECEIVE_DATA_INVALID. */
	static COSRet decryptData(const unsigned char *key, const unsigned char *iv,
				  const unsigned char *in, size_t inLength, unsigned char *out,
				  size_t *outLength);
};

#endif
