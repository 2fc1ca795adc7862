/*
 * Builds e-wallet request bodies and opens the replies. wrapCmd hands wrapRequest to emitBuilt.
 * wrapRequest serializes APDU sets through the HID key's extended wrapper, or copies raw stream
 * data. seal then enciphers the result when a key is given. unwrapCmd runs openReply, which
 * deciphers through decryptData, and then splits the status word or delivers the raw bytes. The
 * little-endian APDU set skips the cipher in both directions.
 */
#include "COSAPI/CommandChannel/CmdProtocal_HIDEWallet.h"

#include <algorithm>
#include <vector>

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/CommandChannel/CmdProtocal_HIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx_LittleEndian.h"
#include "COSAPI/CommandChannel/HIDEWalletWire.h"
#include "COSAPI/CommandChannel/HIDKeyWire.h"
#include "COSAPI/CommandChannel/StatusWordReply.h"
#include "COSAPI/CommandChannel/WrapOutput.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretBuffer.h"

using namespace cosapi::ewalletwire;
/* Requests before the cipher and replies after it: wiped when they go. */
using Bytes = cosapi::crypto::SecretBytes;

namespace {

// A key is usable when key and IV pointers are set, the key length is non-zero, and the IV is at
// least kIvLength. The key length is not compared with any size.
bool keyUsable(const CmdCryptParam *key)
{
	return key->getKey() && key->getIv() && key->getKeyLength() &&
	       key->getIvLength() >= kIvLength;
}

/* The plain body of a request, enciphered into out when a key is given. */
COSRet seal(const CmdCryptParam *key, Bytes &plain, Bytes &out)
{
	// With no key the body is moved across untouched, so an empty plain body is allowed.
	if (!key) {
		out = std::move(plain);
		return COS_OK;
	}
	if (!keyUsable(key))
		return COS_ARGUMENTBAD;
	// An enciphered body must have content; encryptData would also refuse zero length.
	if (plain.empty())
		return COS_ARGUMENTBAD;
	size_t length = 0;
	// First pass with a null buffer only computes the padded ciphertext length, so the buffer
	// below can be sized exactly.
	COSRet ret = CmdProtocal_HIDEWallet::encryptData(key->getKey(), key->getIv(), plain.data(),
							 plain.size(), nullptr, &length);
	if (ret != COS_OK)
		return ret;
	out.resize(length);
	ret = CmdProtocal_HIDEWallet::encryptData(key->getKey(), key->getIv(), plain.data(),
						  plain.size(), out.data(), &length);
	// On failure the buffer is emptied so no partial ciphertext is left behind as a request.
	if (ret != COS_OK) {
		out.clear();
		return ret;
	}
	out.resize(length);
	return COS_OK;
}

/* The deciphered (or plain) reply body. */
COSRet openReply(const CmdCryptParam *key, const unsigned char *in, size_t inLength,
		 Bytes &body)
{
	if (!key) {
		body.assign(in, in + inLength);
		return COS_OK;
	}
	if (!keyUsable(key))
		return COS_ARGUMENTBAD;
	// With a key, an empty reply cannot hold the length field and is treated as a bad reply.
	if (!inLength)
		return COS_RECEIVE_DATA_INVALID;
	// The ciphertext length is an upper bound for the plaintext, because decryption strips the
	// length field and the padding; the buffer is then shrunk to the announced length.
	body.resize(inLength);
	size_t length = body.size();
	COSRet ret = CmdProtocal_HIDEWallet::decryptData(key->getKey(), key->getIv(), in, inLength,
							 body.data(), &length);
	if (ret != COS_OK)
		return ret;
	body.resize(length);
	return COS_OK;
}

COSRet apduBytes(const CmdSetApdu &request, Bytes &bytes)
{
	size_t length = 0;
	// Asks for the length with a null buffer first, then serializes into a buffer of exactly that
	// size.
	COSRet ret = CmdProtocal_HIDKey::wrapCmd_UKeyEx(&request, nullptr, &length);
	if (ret != COS_OK)
		return ret;
	bytes.resize(length);
	ret = CmdProtocal_HIDKey::wrapCmd_UKeyEx(&request, bytes.data(), &length);
	bytes.resize(length);
	return ret;
}

} /* namespace */

CmdProtocal_HIDEWallet::~CmdProtocal_HIDEWallet() = default;

COSRet CmdProtocal_HIDEWallet::wrapCmd(const CmdCryptParam *key, ProtocalParam *param,
				       const CmdSet *request, unsigned char *out,
				       size_t *outLength)
{
	if (!request)
		return COS_ARGUMENTBAD;
	// wrapRequest builds the bytes, and emitBuilt places them in the caller's buffer or reports
	// their length.
	return cosapi::wrapout::emitBuilt(
		out, outLength, [&](Bytes &b) { return wrapRequest(key, param, request, b); });
}

COSRet CmdProtocal_HIDEWallet::wrapRequest(const CmdCryptParam *key, ProtocalParam *,
					   const CmdSet *request, Bytes &out)
{
	if (!request)
		return COS_ARGUMENTBAD;
	const std::string &name = request->getName();
	Bytes plain;
	COSRet ret = COS_OK;

	// The set is chosen by its name string, then cast. A set whose name matches but whose type
	// does not is CMDSET_NOT_SUPPORT.
	if (name == CmdSet_UKey::kName) {
		const auto *set = request->as<CmdSet_UKey>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		// A UKey set that announces data but holds no pointer is refused before serialization; the
		// UKeyEx branch has no such check.
		if (set->getLc() && !set->getData())
			return COS_ARGUMENTBAD;
		ret = apduBytes(*set, plain);
	} else if (name == CmdSet_UKeyEx::kName) {
		const auto *set = request->as<CmdSet_UKeyEx>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		ret = apduBytes(*set, plain);
	} else if (name == CmdSet_UKeyEx_LittleEndian::kName) {
		const auto *set = request->as<CmdSet_UKeyEx_LittleEndian>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		/* Never enciphered. */
		return apduBytes(*set, out);
	} else if (name == CmdSet_BinStream::kName) {
		const auto *set = request->as<CmdSet_BinStream>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		if (set->getDataLength() && !set->getData())
			return COS_ARGUMENTBAD;
		// An empty stream leaves the plain body empty. Without a key it goes out empty; with a
		// key, seal rejects it.
		if (set->getDataLength())
			plain.assign(set->getData(), set->getData() + set->getDataLength());
	} else {
		return COS_CMDSET_NOT_SUPPORT;
	}
	if (ret != COS_OK)
		return ret;
	return seal(key, plain, out);
}

COSRet CmdProtocal_HIDEWallet::unwrapCmd(const CmdCryptParam *key, ProtocalParam *,
					 const unsigned char *in, size_t inLength, CmdSet *reply)
{
	if (!reply)
		return COS_ARGUMENTBAD;
	// A null input is accepted only together with zero length, so an empty reply can still be
	// delivered.
	if (!in && inLength)
		return COS_ARGUMENTBAD;
	const std::string &name = reply->getName();
	Bytes body;
	COSRet ret = COS_OK;

	// Both APDU set names are matched through their common CmdSetApdu base.
	if (name == CmdSet_UKey::kName || name == CmdSet_UKeyEx::kName) {
		auto *set = dynamic_cast<CmdSetApdu *>(reply);
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		if ((ret = openReply(key, in, inLength, body)) != COS_OK)
			return ret;
		return cosapi::deliverStatusWordReply(body.data(), body.size(), *set);
	}
	if (name == CmdSet_UKeyEx_LittleEndian::kName) {
		auto *set = reply->as<CmdSet_UKeyEx_LittleEndian>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		// The little-endian set's reply is used as received, with no deciphering, matching its
		// plain request.
		return cosapi::deliverStatusWordReply(in, inLength, *set);
	}
	if (name == CmdSet_BinStream::kName) {
		auto *set = reply->as<CmdSet_BinStream>();
		if (!set)
			return COS_CMDSET_NOT_SUPPORT;
		if ((ret = openReply(key, in, inLength, body)) != COS_OK)
			return ret;
		return set->deliverResponse(body.data(), body.size());
	}
	// Any other set name has no e-wallet form.
	return COS_CMDSET_NOT_SUPPORT;
}

COSRet CmdProtocal_HIDEWallet::encryptData(const unsigned char *key, const unsigned char *iv,
					   const unsigned char *in, size_t inLength,
					   unsigned char *out, size_t *outLength)
{
	if (!in || !inLength || !outLength)
		return COS_ARGUMENTBAD;
	if (!key || !iv)
		return COS_ARGUMENTBAD;
	/* The length field holds 16 bits: a longer body would be announced
	 * short and the e-wallet would take the rest as padding. */
	if (inLength > kMaxPlainLength)
		return COS_DATA_LEN_ERROR;
	// Padding fills the length field plus data up to the next block. Example with a 16-byte block
	// and the 2-byte length: 5 data bytes give 7, so pad = 9 and total = 16. 14 data bytes fill
	// the block exactly, so pad = 0 and no padding byte is added.
	const size_t pad = (kBlockSize - (inLength + kLengthWidth) % kBlockSize) % kBlockSize;
	const size_t total = kLengthWidth + inLength + pad;
	// A null output is a size query; only the length is stored.
	if (!out) {
		*outLength = total;
		return COS_OK;
	}
	if (*outLength < total) {
		*outLength = total;
		return COS_BUFFER_TOO_SMALL;
	}
	// The plaintext is assembled in a SecretBuffer, so the clear copy lives in a wiped allocation.
	cosapi::crypto::SecretBuffer body(total);
	if (!body.ok())
		return COS_HOST_MEMORY;
	cosapi::ByteWriter w(body.data(), body.size());
	if (!w.be16(static_cast<uint16_t>(inLength)) || !w.bytes(in, inLength))
		return COS_ARGUMENTBAD;
	// Each padding byte holds the pad count. decryptData checks this same rule on the reply.
	for (size_t i = 0; i < pad; ++i)
		if (!w.u8(static_cast<uint8_t>(pad)))
			return COS_ARGUMENTBAD;
	// The cipher is given the caller's full room and returns the bytes it wrote.
	size_t written = *outLength;
	CommUtilRet cr = CommUtil_aes256_cbc(key, iv, body.data(), body.size(), out, &written, 0, 1);
	if (cr != COMMUTIL_OK)
		return COSCommon_CommUtilRetConvert(cr);
	*outLength = written;
	return COS_OK;
}

COSRet CmdProtocal_HIDEWallet::decryptData(const unsigned char *key, const unsigned char *iv,
					   const unsigned char *in, size_t inLength,
					   unsigned char *out, size_t *outLength)
{
	if (!inLength || !in || !outLength)
		return COS_ARGUMENTBAD;
	if (!key || !iv)
		return COS_ARGUMENTBAD;
	// A size query reports the ciphertext length, which always covers the plaintext.
	if (!out) {
		*outLength = inLength;
		return COS_OK;
	}
	if (*outLength < inLength) {
		*outLength = inLength;
		return COS_BUFFER_TOO_SMALL;
	}
	// AES-CBC ciphertext must be whole blocks, so any remainder means a damaged reply.
	if (inLength % kBlockSize)
		return COS_RECEIVE_DATA_INVALID;
	cosapi::crypto::SecretBuffer body(inLength);
	if (!body.ok())
		return COS_HOST_MEMORY;
	size_t plainLength = body.size();
	CommUtilRet cr = CommUtil_aes256_cbc(key, iv, in, inLength, body.data(), &plainLength, 0, 0);
	if (cr != COMMUTIL_OK)
		return COSCommon_CommUtilRetConvert(cr);

	cosapi::ByteReader r(body.data(), plainLength);
	uint16_t m = 0;
	const unsigned char *data = nullptr;
	// The announced length must fit inside the decrypted bytes; otherwise view fails.
	if (!r.be16(m) || !r.view(m, data))
		return COS_RECEIVE_DATA_INVALID;
	// Whatever follows the data is padding. Example: 16 decrypted bytes announcing 5 data bytes
	// leave 9, and each of those 9 must equal 9. Zero leftover bytes are accepted.
	const size_t rest = r.remaining();
	if (rest) {
		uint8_t first = 0;
		if (!r.u8(first) || first != static_cast<uint8_t>(rest))
			return COS_RECEIVE_DATA_INVALID;
		for (size_t i = 1; i < rest; ++i) {
			uint8_t b = 0;
			if (!r.u8(b) || b != first)
				return COS_RECEIVE_DATA_INVALID;
		}
	}
	if (m > *outLength)
		return COS_BUFFER_TOO_SMALL;
	// Only the announced data are copied; the length field and padding stay in the wiped buffer.
	std::copy(data, data + m, out);
	*outLength = m;
	return COS_OK;
}
