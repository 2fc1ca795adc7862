/*
 * Decodes the SKF key's structured replies through a bounds-checked ByteReader. Big-endian 32-bit
 * lengths and bit lengths drive each read, and pointLength turns a bit length into the size of an
 * X-and-Y point. The ECC cipher results are built into Secret storage in the caller's C1 || hash
 * || C2 order. deviceCipherBlock does the reverse step for data going to the key.
 */
#include "COSAPI/SKF/SKFReplyParser.h"

#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/SKF/SKFWire.h"

using cosapi::ByteReader;

COSRet SKFReplyParser::cipherReply(const unsigned char *reply, size_t length, uint32_t &bits,
				   Secret &block, size_t &end)
{
	ByteReader r(reply, length);
	uint32_t b = 0;
	uint32_t n = 0;
	const uint8_t *c1 = nullptr;
	const uint8_t *hash = nullptr;
	const uint8_t *c2 = nullptr;
	if (!r.be32(b))
		return COS_RECEIVE_DATA_INVALID;
	// For bits 256 the point is 64 bytes, so the reply must hold 4 + 64 + 32 + 4 + n bytes.
	const size_t point = pointLength(b);
	if (!r.view(point, c1) || !r.view(skf::kHashValueLength, hash) || !r.be32(n) ||
	    !r.view(n, c2))
		return COS_RECEIVE_DATA_INVALID;
	// Outputs are written only after every field has been read, so a short reply leaves bits,
	// block and end untouched.
	bits = b;
	block.assign(c1, c1 + point);
	block.insert(block.end(), hash, hash + skf::kHashValueLength);
	block.insert(block.end(), c2, c2 + n);
	// With bits 256 and n 16, end is 4 + 64 + 32 + 4 + 16 = 120; callers can read any fields that
	// follow from there.
	end = r.offset();
	return COS_OK;
}

COSRet SKFReplyParser::deviceCipherBlock(const unsigned char *block, size_t length, size_t point,
					 Secret &out)
{
	ByteReader r(block, length);
	const uint8_t *c1 = nullptr;
	const uint8_t *hash = nullptr;
	if (!r.view(point, c1) || !r.view(skf::kHashValueLength, hash))
		return COS_DATA_LEN_ERROR;
	// Everything after C1 and the hash is C2, and it may be empty.
	const size_t c2Length = r.remaining();
	// The C2 length must fit the 4-byte field written below.
	if (c2Length > 0xFFFFFFFFu)
		return COS_DATA_LEN_ERROR;
	const uint8_t *c2 = nullptr;
	r.view(c2Length, c2);
	out.assign(c1, c1 + point);
	out.insert(out.end(), hash, hash + skf::kHashValueLength);
	// Writes the C2 length big-endian; for 16 bytes of C2 this gives 00 00 00 10.
	for (int shift = 24; shift >= 0; shift -= 8)
		out.push_back(static_cast<unsigned char>(c2Length >> shift));
	out.insert(out.end(), c2, c2 + c2Length);
	return COS_OK;
}

COSRet SKFReplyParser::bitsAndPoint(const unsigned char *reply, size_t length, uint32_t &bits,
				    const unsigned char *&point, size_t &pointLengthOut, size_t &end)
{
	ByteReader r(reply, length);
	uint32_t b = 0;
	const uint8_t *p = nullptr;
	// The point length comes from the bit length just read, so bits 256 needs 64 more bytes.
	if (!r.be32(b) || !r.view(pointLength(b), p))
		return COS_RECEIVE_DATA_INVALID;
	bits = b;
	point = p;
	pointLengthOut = pointLength(b);
	end = r.offset();
	return COS_OK;
}

COSRet SKFReplyParser::lengthPrefixed(const unsigned char *reply, size_t length,
				      const unsigned char *&data, size_t &dataLength)
{
	ByteReader r(reply, length);
	uint32_t n = 0;
	const uint8_t *p = nullptr;
	// Bytes after the L data bytes are ignored.
	if (!r.be32(n) || !r.view(n, p))
		return COS_RECEIVE_DATA_INVALID;
	data = p;
	dataLength = n;
	return COS_OK;
}

COSRet SKFReplyParser::publicKey(const unsigned char *reply, size_t length, uint32_t &bits,
				 unsigned char &form, const unsigned char *&key, size_t &keyLength)
{
	ByteReader r(reply, length);
	uint32_t b = 0;
	if (!r.be32(b))
		return COS_RECEIVE_DATA_INVALID;
	bits = b;
	// The key is all the bytes after the bit length, and its size decides the form.
	const size_t k = r.remaining();
	const uint8_t *p = nullptr;
	r.view(k, p);
	// For bits 256 a 64-byte key is an ECC point (form 1). For bits 2048 a 260-byte key is a
	// modulus and exponent (form 0). The ECC test comes first, so at bits 32, where both give 8,
	// form 1 wins.
	if (k == pointLength(b))
		form = 1;
	else if (k == (size_t(b) >> 3) + 4)
		form = 0;
	else
		return COS_RECEIVE_DATA_INVALID;
	key = p;
	keyLength = k;
	return COS_OK;
}

COSRet SKFReplyParser::rsaKeyPair(const unsigned char *reply, size_t length, uint16_t bits,
				  _COSAPI_SKF_RSAPRIVATEKEYBLOB &key)
{
	// Byte sizes of the full-length and half-length fields; for 2048 bits these are 256 and 128,
	// so the reply needs 256 + 4 + 256 + 5 × 128 = 1156 bytes.
	const size_t b = bits / 8;
	const size_t h = bits / 16;
	// Bit lengths above 2048 are refused before any bytes are copied into the record.
	if (bits > skf::kRsaMaxBits)
		return COS_DATA_LEN_ERROR;
	ByteReader r(reply, length);
	const uint8_t *n = nullptr, *e = nullptr, *d = nullptr, *p = nullptr, *q = nullptr;
	const uint8_t *dp = nullptr, *dq = nullptr, *qinv = nullptr;
	if (!r.view(b, n) || !r.view(4, e) || !r.view(b, d) || !r.view(h, p) || !r.view(h, q) ||
	    !r.view(h, dp) || !r.view(h, dq) || !r.view(h, qinv))
		return COS_RECEIVE_DATA_INVALID;
	std::memcpy(key.modulus, n, b);
	std::memcpy(key.publicExponent, e, 4);
	std::memcpy(key.privateExponent, d, b);
	std::memcpy(key.prime1, p, h);
	std::memcpy(key.prime2, q, h);
	std::memcpy(key.prime1Exponent, dp, h);
	std::memcpy(key.prime2Exponent, dq, h);
	std::memcpy(key.coefficient, qinv, h);
	key.algId = skf::kRsaAlgId;
	key.bitLen = bits;
	return COS_OK;
}

COSRet SKFReplyParser::appOpenInfo(const unsigned char *reply, size_t length,
				   _COSAPI_SKF_AppOpenInfo &info)
{
	ByteReader r(reply, length);
	_COSAPI_SKF_AppOpenInfo v{};
	// The reply must be exactly 10 bytes: a 4-byte id, two single bytes and two 16-bit values, all
	// big-endian.
	if (length != skf::kAppOpenReplyLength || !r.be32(v.appId) || !r.u8(v.value1) ||
	    !r.u8(v.value2) || !r.be16(v.value3) || !r.be16(v.value4))
		return COS_RECEIVE_DATA_INVALID;
	// Parsing goes into a zeroed local and is copied out only on success, so info is unchanged on
	// failure.
	info = v;
	return COS_OK;
}

COSRet SKFReplyParser::fileInfo(const unsigned char *reply, size_t length,
				_COSAPI_SKF_FileInfo &info)
{
	ByteReader r(reply, length);
	_COSAPI_SKF_FileInfo v{};
	// Exactly 12 bytes: size, read rights and write rights, each a big-endian 32-bit value.
	if (length != skf::kFileInfoLength || !r.be32(v.fileSize) || !r.be32(v.readRights) ||
	    !r.be32(v.writeRights))
		return COS_RECEIVE_DATA_INVALID;
	info = v;
	return COS_OK;
}

COSRet SKFReplyParser::containerInfo(const unsigned char *reply, size_t length,
				     _COSAPI_SKF_ContainerInfo &info)
{
	ByteReader r(reply, length);
	uint8_t type = 0, v3 = 0, v4 = 0;
	uint32_t v1 = 0, v2 = 0;
	// Reads 1 + 4 + 4 + 1 + 1 = 11 bytes in order; any bytes after them are not checked.
	if (!r.u8(type) || !r.be32(v1) || !r.be32(v2) || !r.u8(v3) || !r.u8(v4))
		return COS_RECEIVE_DATA_INVALID;
	info.type = type;
	info.value1 = v1;
	info.value2 = v2;
	info.value3 = v3;
	info.value4 = v4;
	return COS_OK;
}
