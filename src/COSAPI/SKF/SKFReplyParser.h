/* Parsers of the SKF key's structured replies. Each reads through the
 * bounds-checked ByteReader and either fills its outputs or returns
 * RECEIVE_DATA_INVALID without reading past the reply. */
#ifndef COSAPI_SKF_SKFREPLYPARSER_H
#define COSAPI_SKF_SKFREPLYPARSER_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/API/SKFRecords.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretAllocator.h"

class SKFReplyParser
{
public:
	using Secret = cosapi::crypto::SecretBytes;

	/* Point length of a bit length: X and Y of bits / 8 bytes each. */
	static size_t pointLength(uint32_t bits) { return bits >> 2; }

	/* Bit length b, C1 (b >> 2), hash (32), C2 length n, C2: b and the
	 * caller's form C1 || hash || C2. end receives the offset after C2. */
	static COSRet cipherReply(const unsigned char *reply, size_t length, uint32_t &bits,
				  Secret &block, size_t &end);
	/* The caller's ECC cipher block (C1 of pointLength, hash, C2) in the
	 * key's form, C2 length inserted after the hash; DATA_LEN_ERROR when
	 * the block is shorter than its header. */
	static COSRet deviceCipherBlock(const unsigned char *block, size_t length, size_t point,
					Secret &out);
	/* Bit length b and b >> 2 bytes after it; end is the offset after them. */
	static COSRet bitsAndPoint(const unsigned char *reply, size_t length, uint32_t &bits,
				   const unsigned char *&point, size_t &pointLength, size_t &end);
	/* 32-bit length L and L bytes. */
	static COSRet lengthPrefixed(const unsigned char *reply, size_t length,
				     const unsigned char *&data, size_t &dataLength);
	/* Public key export: bit length, then an ECC point (form 1) or an RSA
	 * modulus and 4-byte exponent (form 0). */
	static COSRet publicKey(const unsigned char *reply, size_t length, uint32_t &bits,
				unsigned char &form, const unsigned char *&key, size_t &keyLength);
	/* RSA key-pair wire form of bits into the record (n, e, d, p, q, dp,
	 * dq, qinv); the record is written only when the reply holds it all. */
	static COSRet rsaKeyPair(const unsigned char *reply, size_t length, uint16_t bits,
				 _COSAPI_SKF_RSAPRIVATEKEYBLOB &key);
	static COSRet appOpenInfo(const unsigned char *reply, size_t length,
				  _COSAPI_SKF_AppOpenInfo &info);
	static COSRet fileInfo(const unsigned char *reply, size_t length, _COSAPI_SKF_FileInfo &info);
	static COSRet containerInfo(const unsigned char *reply, size_t length,
				    _COSAPI_SKF_ContainerInfo &info);
};

#endif
