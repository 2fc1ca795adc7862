/*
 * Carries out the card's key-slot, key-import, work-key cipher, identity and certificate-store
 * commands as class 80 APDUs through exchangeApdu, using the adapter's current crypt parameter.
 * Public methods run ready() and check their arguments. They then send one APDU, or a header APDU
 * followed by data chunks from sendChunks. Replies land in SecretBytes buffers and reach the
 * caller through the local handOut, which reports only the length when the output buffer is null.
 * destroySEKey builds its APDUs itself and ignores the card's answers.
 */
#include "COSAPI/DeviceAPI/TFCard/NRTBAPI_CCoreTF.h"

#include <algorithm>

#include "COSAPI/CommandChannel/BaseAPIEx_CCore.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCore.h"
#include "COSAPI/DeviceAPI/TFCard/TFCardApdu.h"
#include "COSAPI/DeviceAPI/TFCard/TFCardWire.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

using namespace cosapi::tfcard;

namespace {

// Accepts slot numbers kFirstKeySlot..kLastKeySlot, both included. Callers send the index as a
// single P1 byte.
bool slotOk(uint32_t index)
{
	return index >= kFirstKeySlot && index <= kLastKeySlot;
}

// Accepts algorithm codes kImportAlgFirst..kImportAlgLast inclusive; the code later travels as P2.
bool importAlgorithmOk(uint32_t algorithm)
{
	return algorithm >= kImportAlgFirst && algorithm <= kImportAlgLast;
}

template<typename Container>
void appendBe16(Container &out, size_t value)
{
	// Writes big-endian and keeps only the low 16 bits: 4000 gives 0x0F 0xA0. For this reason,
	// callers bound the value before calling.
	out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
	out.push_back(static_cast<unsigned char>(value & 0xFF));
}

template<typename Container>
void appendBe32(Container &out, uint32_t value)
{
	// Writes the most significant byte first: 0x01020304 appends 01 02 03 04.
	for (int shift = 24; shift >= 0; shift -= 8)
		out.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
}

/* Null out: the length only; a smaller buffer: BUFFER_TOO_SMALL and nothing
 * copied. */
COSRet handOut(const unsigned char *data, size_t n, unsigned char *out, uint32_t *outLength)
{
	// When the buffer is too small, *outLength keeps the caller's value. A 10-byte buffer for 16
	// bytes returns COS_BUFFER_TOO_SMALL with 10 still there. outLength is dereferenced without a
	// check, and every caller tests it for null first.
	if (out) {
		if (*outLength < n)
			return COS_BUFFER_TOO_SMALL;
		if (n)
			std::copy(data, data + n, out);
	}
	*outLength = static_cast<uint32_t>(n);
	return COS_OK;
}

/* Tag 1 and tag 2 keys must have one of their sizes; other tags pass. */
bool publicKeyLengthOk(uint8_t tag, size_t replyLength)
{
	// replyLength includes the tag byte, so the listed sizes are whole-reply sizes.
	if (tag == kPubKeyTagRsa)
		return std::find(std::begin(kRsaPubReplyLengths), std::end(kRsaPubReplyLengths),
				 replyLength) != std::end(kRsaPubReplyLengths);
	if (tag == kPubKeyTagEcc)
		return replyLength == kEccPubReplyLength;
	return true;
}

} /* namespace */

NRTBAPI_CCoreTF::NRTBAPI_CCoreTF(BaseAPIEx_CCore *transport)
	: transport_(transport), presence_(std::make_unique<unsigned char>(0))
{
}

NRTBAPI_CCoreTF::~NRTBAPI_CCoreTF() = default;

COSRet NRTBAPI_CCoreTF::ready() const
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!presence_)
		return COS_RECVPARSER_INVALID;
	return COS_OK;
}

COSRet NRTBAPI_CCoreTF::exchange(void *handle, void *context, unsigned char ins,
				 unsigned char p1, unsigned char p2, const Bytes &body,
				 CmdSet_UKeyEx &reply)
{
	return cosapi::tfcard::exchangeApdu(*transport_, handle, context,
					    transport_->getCurrentCryptParam(), ins, p1, p2, body.data(),
					    body.size(), reply);
}

COSRet NRTBAPI_CCoreTF::query(void *handle, void *context, unsigned char ins, unsigned char p1,
			      Bytes &data)
{
	CmdSet_UKeyEx reply;
	const COSRet ret = exchange(handle, context, ins, p1, 0x00, {}, reply);
	if (ret != COS_OK)
		return ret;
	const unsigned char *bytes = reply.getResponseData();
	// Copies the whole response, whatever its length, including zero; callers check the size they
	// need.
	data.assign(bytes, bytes + reply.getResponseLength());
	return COS_OK;
}

COSRet NRTBAPI_CCoreTF::checkedQuery(void *handle, void *context, bool argumentsOk,
				     unsigned char ins, unsigned char p1, Bytes &data)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!argumentsOk)
		return COS_ARGUMENTBAD;
	return query(handle, context, ins, p1, data);
}

COSRet NRTBAPI_CCoreTF::sendChunks(void *handle, void *context, unsigned char ins,
				   const unsigned char *data, size_t length, Bytes *collected)
{
	// Sends each chunk in its own APDU with P2 0x00, marking all but the final one kP1MoreChunks.
	// With 4000-byte chunks, 9000 bytes go as 4000, 4000, then 1000 under kP1LastChunk. Exactly
	// 8000 bytes go as 4000 then 4000, the second marked last. A zero length sends nothing and
	// returns OK.
	size_t offset = 0;
	while (offset < length) {
		const size_t remaining = length - offset;
		const bool last = remaining <= kChunkSize;
		const size_t chunk = last ? remaining : kChunkSize;
		const Bytes body(data + offset, data + offset + chunk);
		CmdSet_UKeyEx reply;
		const COSRet ret = exchange(handle, context, ins,
					    last ? kP1LastChunk : kP1MoreChunks, 0x00, body, reply);
		if (ret != COS_OK)
			return ret;
		// Each chunk's reply data are appended in order, so collected ends up holding the joined
		// output.
		if (collected)
			collected->insert(collected->end(), reply.getResponseData(),
					  reply.getResponseData() + reply.getResponseLength());
		offset += chunk;
	}
	return COS_OK;
}

COSRet NRTBAPI_CCoreTF::getKeyID(void *handle, void *context, uint32_t index,
				 unsigned char *id, uint32_t *length)
{
	Bytes data;
	// The argument check covers the slot range and a non-null length; id may be null to learn the
	// size.
	COSRet ret = checkedQuery(handle, context, slotOk(index) && length, kInsGetKeyId,
				  static_cast<unsigned char>(index), data);
	if (ret != COS_OK)
		return ret;
	return handOut(data.data(), data.size(), id, length);
}

COSRet NRTBAPI_CCoreTF::keyLoaded(void *handle, void *context, uint32_t index,
				  unsigned char *loaded)
{
	Bytes data;
	COSRet ret = checkedQuery(handle, context, slotOk(index) && loaded, kInsKeyLoaded,
				  static_cast<unsigned char>(index), data);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader r(data.data(), data.size());
	unsigned char state[kKeyLoadedLength] = {};
	// Exactly kKeyLoadedLength bytes are required, and loaded must have room for that many.
	if (data.size() != kKeyLoadedLength || !r.bytes(state, sizeof state))
		return COS_IN_DATA_INVALID;
	std::copy(std::begin(state), std::end(state), loaded);
	return COS_OK;
}

COSRet NRTBAPI_CCoreTF::genKeyPair(void *handle, void *context, uint32_t index,
				   uint32_t algorithm, uint32_t bits)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!slotOk(index))
		return COS_ARGUMENTBAD;
	// Accepts only (algorithm, bits) pairs listed in kKeyPairParams. The matching entry supplies
	// P1 and P2, and the body is just the slot byte.
	const auto params = std::find_if(std::begin(kKeyPairParams), std::end(kKeyPairParams),
					 [&](const KeyPairParams &p) {
						 return p.algorithm == algorithm && p.bits == bits;
					 });
	if (params == std::end(kKeyPairParams))
		return COS_ARGUMENTBAD;
	const Bytes body = { static_cast<unsigned char>(index) };
	CmdSet_UKeyEx reply;
	return exchange(handle, context, kInsGenKeyPair, params->p1, params->p2, body, reply);
}

COSRet NRTBAPI_CCoreTF::exportPubKey(void *handle, void *context, uint32_t index,
				     unsigned char *key, uint32_t *length)
{
	Bytes data;
	COSRet ret = checkedQuery(handle, context, slotOk(index) && length, kInsExportPubKey,
				  static_cast<unsigned char>(index), data);
	if (ret != COS_OK)
		return ret;
	/* Without a tag byte there is no key to hand out. */
	cosapi::ByteReader r(data.data(), data.size());
	uint8_t tag = 0;
	// The tag is read before the length check, so an empty reply fails as COS_IN_DATA_INVALID.
	if (!r.u8(tag) || !publicKeyLengthOk(tag, data.size()))
		return COS_IN_DATA_INVALID;
	const uint8_t *publicPart = nullptr;
	if (!r.view(r.remaining(), publicPart))
		return COS_IN_DATA_INVALID;
	// Hands out everything after the tag, which is the reply size minus one.
	return handOut(publicPart, data.size() - 1, key, length);
}

COSRet NRTBAPI_CCoreTF::importMainKey(void *handle, void *context, const unsigned char *keyId,
				      const unsigned char *keyData, uint32_t keyDataLength,
				      uint32_t keyLength, uint32_t algorithm)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// keyLength must equal kSymmKeyLength but is not sent. keyId must point to kKeyIdLength bytes,
	// which are copied as they are.
	if (!keyId || !keyData || keyDataLength == 0 || keyLength != kSymmKeyLength ||
	    !importAlgorithmOk(algorithm))
		return COS_ARGUMENTBAD;
	// The body is the key id, the fixed kMainKeyLengthByte, then keyDataLength bytes of key data.
	// The algorithm code goes in P2.
	Bytes body(keyId, keyId + kKeyIdLength);
	body.push_back(kMainKeyLengthByte);
	body.insert(body.end(), keyData, keyData + keyDataLength);
	CmdSet_UKeyEx reply;
	return exchange(handle, context, kInsImportMainKey, 0x00,
			static_cast<unsigned char>(algorithm), body, reply);
}

COSRet NRTBAPI_CCoreTF::importWorkKey(void *handle, void *context, const unsigned char *keyId,
				      const unsigned char *key, uint32_t keyDataLength,
				      uint32_t keyLength, uint32_t algorithm,
				      unsigned char attribute1, unsigned char attribute2)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!keyId || !key || keyDataLength != kSymmKeyLength || keyLength != kSymmKeyLength ||
	    !importAlgorithmOk(algorithm))
		return COS_ARGUMENTBAD;
	// The body is the key id, kSymmKeyLength key bytes, then the two attribute bytes in order.
	Bytes body(keyId, keyId + kKeyIdLength);
	body.insert(body.end(), key, key + kSymmKeyLength);
	body.push_back(attribute1);
	body.push_back(attribute2);
	CmdSet_UKeyEx reply;
	return exchange(handle, context, kInsImportWorkKey, 0x00,
			static_cast<unsigned char>(algorithm), body, reply);
}

COSRet NRTBAPI_CCoreTF::workKeyExchange(void *handle, void *context, unsigned char ins,
					const unsigned char *data, uint32_t length,
					const unsigned char *keyId, unsigned char *out,
					uint32_t *outLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!keyId || !data || length == 0 || !outLength)
		return COS_ARGUMENTBAD;
	/* The header's 16-bit length field cannot announce more: refused
	 * rather than announced cut. */
	if (length > kMaxStoreLength)
		return COS_DATA_LEN_ERROR;
	// The header APDU under kP1Header carries the key id and the data length as 16 bits, so 300
	// bytes give 0x01 0x2C. The data then follow in chunks with the same instruction. The replies,
	// joined in order, form the result.
	Bytes header(keyId, keyId + kKeyIdLength);
	appendBe16(header, length);
	CmdSet_UKeyEx reply;
	ret = exchange(handle, context, ins, kP1Header, 0x00, header, reply);
	if (ret != COS_OK)
		return ret;
	Bytes result;
	ret = sendChunks(handle, context, ins, data, length, &result);
	if (ret != COS_OK)
		return ret;
	return handOut(result.data(), result.size(), out, outLength);
}

COSRet NRTBAPI_CCoreTF::encryptWithWorkKey(void *handle, void *context,
					   const unsigned char *data, uint32_t length,
					   const unsigned char *keyId, unsigned char *out,
					   uint32_t *outLength)
{
	// Encryption and decryption differ only in the instruction byte.
	return workKeyExchange(handle, context, kInsEncrypt, data, length, keyId, out, outLength);
}

COSRet NRTBAPI_CCoreTF::decryptWithWorkKey(void *handle, void *context,
					   const unsigned char *data, uint32_t length,
					   const unsigned char *keyId, unsigned char *out,
					   uint32_t *outLength)
{
	return workKeyExchange(handle, context, kInsDecrypt, data, length, keyId, out, outLength);
}

COSRet NRTBAPI_CCoreTF::destroySEKey(void *handle, void *context)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// P1 runs from 0 through kDestroyLastP1 inclusive, with one APDU per value and an empty body.
	for (unsigned p1 = 0; p1 <= kDestroyLastP1; ++p1) {
		CmdSet_UKeyEx request;
		CmdSet_UKeyEx reply;
		ret = request.compose(kCla, kInsDestroyKey, static_cast<unsigned char>(p1), 0x00,
				      nullptr, 0);
		if (ret == COS_OK)
			ret = reply.resetInData();
		// A compose or reset failure stops the loop and is returned; only the send results are
		// ignored.
		if (ret != COS_OK)
			return ret;
		ProtocalParam_CCore param;
		/* A slot the card cannot clear does not stop the others. */
		(void)transport_->sendCommand(static_cast<DevHandle *>(handle),
					      static_cast<const _cosDeviceContext *>(context),
					      transport_->getCurrentCryptParam(), nullptr, &param,
					      &request, &reply);
	}
	return COS_OK;
}

COSRet NRTBAPI_CCoreTF::whoAmI(void *handle, void *context, unsigned char *id,
			       uint32_t *length)
{
	Bytes data;
	COSRet ret = checkedQuery(handle, context, length != nullptr, kInsWhoAmI, 0x00, data);
	if (ret != COS_OK)
		return ret;
	// Shifts bytes kWhoAmIDigitsFrom up to, but not including, kWhoAmIDigitsTo by kDigitBase in
	// place. A reply shorter than kWhoAmIDigitsTo is handed out unchanged.
	if (data.size() >= kWhoAmIDigitsTo) {
		for (size_t i = kWhoAmIDigitsFrom; i < kWhoAmIDigitsTo; ++i)
			data[i] = static_cast<unsigned char>(data[i] + kDigitBase);
	}
	return handOut(data.data(), data.size(), id, length);
}

COSRet NRTBAPI_CCoreTF::getFlashID(void *handle, void *context, unsigned char *id,
				   uint32_t *length)
{
	Bytes data;
	COSRet ret = checkedQuery(handle, context, length != nullptr, kInsFlashId, 0x00, data);
	if (ret != COS_OK)
		return ret;
	return handOut(data.data(), data.size(), id, length);
}

COSRet NRTBAPI_CCoreTF::writeCert(void *handle, void *context, uint32_t certId,
				  const unsigned char *cert, uint32_t length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!cert || length == 0)
		return COS_ARGUMENTBAD;
	if (length > kMaxStoreLength)
		return COS_DATA_LEN_ERROR;
	Bytes header;
	// The header holds the length as 16 bits, then the id as 32 bits, and the id's low byte also
	// goes in P2. Id 0x00000105 with 1000 bytes gives 03 E8 00 00 01 05 and P2 0x05. The chunks
	// that follow collect no reply data.
	appendBe16(header, length);
	appendBe32(header, certId);
	CmdSet_UKeyEx reply;
	ret = exchange(handle, context, kInsWriteCert, kP1Header,
		       static_cast<unsigned char>(certId & 0xFF), header, reply);
	if (ret != COS_OK)
		return ret;
	return sendChunks(handle, context, kInsWriteCert, cert, length, nullptr);
}

COSRet NRTBAPI_CCoreTF::readCert(void *handle, void *context, uint32_t certId,
				 unsigned char *cert, uint32_t *length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!length)
		return COS_ARGUMENTBAD;
	Bytes header;
	appendBe32(header, certId);
	CmdSet_UKeyEx headerReply;
	ret = exchange(handle, context, kInsReadCert, kP1Header, 0x00, header, headerReply);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader r(headerReply.getResponseData(), headerReply.getResponseLength());
	uint16_t total = 0;
	// The header reply must be exactly kCertLengthLength bytes holding the total as a big-endian
	// 16-bit value. A total of 0 skips the loop and hands out an empty certificate.
	if (headerReply.getResponseLength() != kCertLengthLength || !r.be16(total))
		return COS_IN_DATA_INVALID;

	Bytes collected;
	size_t remaining = total;
	// Each request body names the chunk size as 16 bits. With 4000-byte chunks, a 5000-byte
	// certificate is requested as 4000 under kP1MoreChunks, then 1000 under kP1LastChunk.
	while (remaining > 0) {
		const bool last = remaining <= kChunkSize;
		const size_t chunk = last ? remaining : kChunkSize;
		Bytes body;
		appendBe16(body, chunk);
		CmdSet_UKeyEx reply;
		ret = exchange(handle, context, kInsReadCert, last ? kP1LastChunk : kP1MoreChunks,
			       0x00, body, reply);
		if (ret != COS_OK)
			return ret;
		/* A chunk of another size would hand out a certificate of
		 * another length than the card announced. */
		if (reply.getResponseLength() != chunk)
			return COS_IN_DATA_INVALID;
		collected.insert(collected.end(), reply.getResponseData(),
				 reply.getResponseData() + chunk);
		remaining -= chunk;
	}
	return handOut(collected.data(), collected.size(), cert, length);
}

COSRet NRTBAPI_CCoreTF::innerDeleteCert(void *handle, void *context, uint32_t certId,
					unsigned char all)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	Bytes body;
	// A delete-all request carries an empty body; a single delete sends the id as 32 bits
	// big-endian.
	if (!all)
		appendBe32(body, certId);
	CmdSet_UKeyEx reply;
	return exchange(handle, context, kInsDeleteCert, all ? kP1DeleteAll : kP1DeleteOne, 0x00,
			body, reply);
}

COSRet NRTBAPI_CCoreTF::deleteCert(void *handle, void *context, uint32_t certId)
{
	return innerDeleteCert(handle, context, certId, 0);
}

COSRet NRTBAPI_CCoreTF::deleteAllCerts(void *handle, void *context)
{
	return innerDeleteCert(handle, context, 0, 1);
}

COSRet NRTBAPI_CCoreTF::getFreeSpaceSize(void *handle, void *context, uint32_t *size)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!size)
		return COS_RECVPARSER_INVALID;
	Bytes data;
	ret = query(handle, context, kInsFreeSpace, 0x00, data);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader r(data.data(), data.size());
	uint8_t b[kFreeSpaceLength] = {};
	// Exactly kFreeSpaceLength bytes are read as a big-endian 24-bit size: 0x01 0x00 0x00 gives
	// 65536.
	if (data.size() != kFreeSpaceLength || !r.bytes(b, sizeof b))
		return COS_IN_DATA_INVALID;
	*size = (static_cast<uint32_t>(b[0]) << 16) | (static_cast<uint32_t>(b[1]) << 8) | b[2];
	return COS_OK;
}
