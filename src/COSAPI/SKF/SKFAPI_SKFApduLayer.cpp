/*
 * Implements the SKF command set as APDUs on the SKFAPIBase machinery, leaving only the transport
 * to subclasses such as the Taveno one. Each public method checks ready() and its arguments, packs
 * a big-endian body with Body, and runs one APDU in a CmdSet_UKeyEx set through run. Where a reply
 * is wanted, it checks the length or hands the reply to SKFReplyParser before giveOut copies it
 * out. PIN and device-key changes go through runSecured, and file reads and writes are split into
 * chunks that share one call. Cipher, MAC and digest streams keep no host-side state: each init,
 * update or final is one APDU naming the key by id.
 */
#include "COSAPI/SKF/SKFAPI_SKFApduLayer.h"

#include <cstring>

#include <openssl/crypto.h>

#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/SKF/SKFReplyParser.h"
#include "COSAPI/SKF/SKFWire.h"

using namespace skf;

namespace {

using Secret = cosapi::crypto::SecretBytes;

/* A command body in the making; multi-byte numbers big-endian. It wipes
 * itself, as bodies may carry PINs and keys. */
class Body
{
public:
	Body &u8(unsigned char v)
	{
		bytes_.push_back(v);
		return *this;
	}
	Body &be16(uint32_t v)
	{
		bytes_.push_back(static_cast<unsigned char>(v >> 8));
		bytes_.push_back(static_cast<unsigned char>(v));
		return *this;
	}
	// Most significant byte first: 0x01020304 goes out as 01 02 03 04.
	Body &be32(uint32_t v)
	{
		for (int shift = 24; shift >= 0; shift -= 8)
			bytes_.push_back(static_cast<unsigned char>(v >> shift));
		return *this;
	}
	Body &bytes(const void *data, size_t n)
	{
		const auto *p = static_cast<const unsigned char *>(data);
		// data is not touched when n is 0, so it may be null then.
		if (n)
			bytes_.insert(bytes_.end(), p, p + n);
		return *this;
	}
	/* A field of width bytes: the text up to its size, zero-filled. */
	Body &fixed(const void *data, size_t width)
	{
		// Copies exactly width bytes from data, so data must hold at least width bytes. Callers
		// pass a record field together with its own sizeof.
		return bytes(data, width);
	}
	const unsigned char *data() const { return bytes_.data(); }
	size_t size() const { return bytes_.size(); }

private:
	Secret bytes_;
};

/* A length the 32-bit fields of a body cannot hold. */
bool over32(size_t n)
{
	// Can be true only where size_t is wider than 32 bits. Callers use it before casting a length
	// into a be32 field.
	return n > 0xFFFFFFFFu;
}

/* P2 of the device-authentication commands, by the algorithm's family bit. */
bool devAuthP2(uint32_t algorithm, unsigned char &p2)
{
	// SM1 is tested first, so an identifier carrying several family bits gets P2 2. An identifier
	// with none of the three bits fails the caller with COS_ARGUMENTBAD.
	if (algorithm & kAlgFamilySM1)
		p2 = 2;
	else if (algorithm & kAlgFamilySM4)
		p2 = 0;
	else if (algorithm & kAlgFamilySSF33)
		p2 = 1;
	else
		return false;
	return true;
}

/* P2 code of a hash identifier. */
bool hashCode(uint32_t hashAlg, unsigned char &code)
{
	// The same codes fill P2 of digestInit and of the RSA sign and verify commands. Any other
	// identifier is refused.
	switch (hashAlg) {
	case kHashSM3:
		code = 1;
		return true;
	case kHashSHA1:
		code = 2;
		return true;
	case kHashSHA256:
		code = 3;
		return true;
	default:
		return false;
	}
}

/* Body of an APDU with no data of its own but a length field (Lc 0). */
const unsigned char kNoData[1] = { 0 };

} /* namespace */

SKFAPI_SKFApduLayer::~SKFAPI_SKFApduLayer() = default;

std::unique_ptr<CmdSetApdu> SKFAPI_SKFApduLayer::newApduSet() const
{
	// Every APDU of this layer uses the CmdSet_UKeyEx encoder; run and serialize each take a fresh
	// set from here.
	return std::unique_ptr<CmdSetApdu>(new CmdSet_UKeyEx());
}

/* ---- device ---- */

COSRet SKFAPI_SKFApduLayer::setLabel(void *handle, void *context, const unsigned char *label,
				     size_t length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!label)
		return COS_ARGUMENTBAD;
	// The label goes out as given, with no terminator added. Any length up to kLabelMax passes, 0
	// included.
	if (length > kLabelMax)
		return COS_DATA_LEN_ERROR;
	return run(handle, context, withData(apdu(kInsSetLabel), label, length), nullptr);
}

COSRet SKFAPI_SKFApduLayer::getDevInfo(void *handle, void *context, _COSAPI_SKF_DevInfo *info)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!info)
		return COS_ARGUMENTBAD;
	Secret reply;
	ret = run(handle, context, withLe(apdu(kInsGetDevInfo), 0), &reply);
	if (ret != COS_OK)
		return ret;
	/* The record is the reply as it comes; a shorter reply is no record. */
	if (reply.size() < kDevInfoLength)
		return COS_RECEIVE_DATA_INVALID;
	// Bytes past kDevInfoLength are ignored. A static_assert in SKFAPIBase.cpp keeps this copy
	// inside the record.
	std::memcpy(info, reply.data(), kDevInfoLength);
	return COS_OK;
}

COSRet SKFAPI_SKFApduLayer::devAuth(void *handle, void *context, uint32_t algorithm,
				    const unsigned char *data, size_t length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	unsigned char p2 = 0;
	// data has no length limit of its own here; run refuses more than kMaxField bytes.
	if (!data || !devAuthP2(algorithm, p2))
		return COS_ARGUMENTBAD;
	return run(handle, context, withData(apdu(kInsDevAuth, 0, p2), data, length), nullptr);
}

COSRet SKFAPI_SKFApduLayer::changeDevAuthKey(void *handle, void *context, uint32_t algorithm,
					     const unsigned char *key, size_t keyLength,
					     const unsigned char *newKey, size_t newKeyLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	unsigned char p2 = 0;
	if (!key || !newKey || !devAuthP2(algorithm, p2))
		return COS_ARGUMENTBAD;
	// Only the current key's length is fixed. The new key is encrypted raw (unframed), so its
	// length passes through unchanged.
	if (keyLength != kSm4KeyLength)
		return COS_DATA_LEN_ERROR;
	// The same algorithm serves both encryption and MAC, and no clear prefix comes before the
	// cipher.
	return runSecured(handle, context, kInsChangeDevAuthKey, 0, p2, nullptr, 0, algorithm,
			  algorithm, key, newKey, newKeyLength, true);
}

COSRet SKFAPI_SKFApduLayer::changeDevAuthKey_Plain(void *handle, void *context,
						   const unsigned char *data, size_t length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!data)
		return COS_ARGUMENTBAD;
	// The plain variant sends the caller's bytes unencrypted, with P2 0.
	return run(handle, context, withData(apdu(kInsChangeDevAuthKey), data, length), nullptr);
}

/* ---- PINs ---- */

COSRet SKFAPI_SKFApduLayer::verifyPin(void *handle, void *context, unsigned char pinType,
				      uint16_t appId, const unsigned char *pin, size_t length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!pin)
		return COS_ARGUMENTBAD;
	ret = checkPinType(pinType);
	if (ret != COS_OK)
		return ret;
	if (length > kPinBlock)
		return COS_DATA_LEN_ERROR;
	// The PIN itself is never sent. It becomes a 16-byte key, and the APDU carries the key's own
	// challenge encrypted under that key.
	Secret key(kPinBlock, 0);
	ret = pinKey(pin, length, key.data());
	if (ret != COS_OK)
		return ret;
	unsigned char challenge[kChallengeLength];
	ret = genRandom(handle, context, challenge, sizeof(challenge));
	if (ret != COS_OK)
		return ret;
	// Framed encryption of 8 bytes with a 16-byte block needs (10/16+1)*16 = 16 bytes. The 32-byte
	// buffer leaves room to spare, and proofLength returns the real size.
	Secret proof(2 * kPinBlock, 0);
	size_t proofLength = proof.size();
	ret = encryptCmd(handle, context, kSM4_ECB, key.data(), key.size(), nullptr, 0, challenge,
			 sizeof(challenge), proof.data(), &proofLength, false);
	if (ret != COS_OK)
		return ret;
	Body body;
	// The body is the 2-byte application id followed by the encrypted challenge; the PIN type goes
	// in P2.
	body.be16(appId).bytes(proof.data(), proofLength);
	return run(handle, context,
		   withData(apdu(kInsVerifyPin, 0, pinType), body.data(), body.size()), nullptr);
}

COSRet SKFAPI_SKFApduLayer::pinChange(void *handle, void *context, unsigned char ins,
				      unsigned char p2, uint16_t appId,
				      const unsigned char *authPin, size_t authLength,
				      const unsigned char *newPin, size_t newLength)
{
	// Callers have already run ready() and the null checks. Both PINs are limited to one 16-byte
	// block.
	if (authLength > kPinBlock || newLength > kPinBlock)
		return COS_DATA_LEN_ERROR;
	Secret key(kPinBlock, 0);
	COSRet ret = pinKey(authPin, authLength, key.data());
	if (ret != COS_OK)
		return ret;
	/* The whole block is encrypted, not the PIN's own length. */
	Secret block(kPinBlock, 0);
	if (newLength)
		std::memcpy(block.data(), newPin, newLength);
	// The application id goes in clear ahead of the cipher, high byte first.
	const unsigned char prefix[2] = { static_cast<unsigned char>(appId >> 8),
					  static_cast<unsigned char>(appId) };
	// The new-PIN block is framed under ECB: (16+2)/16+1 = 2 blocks, so 32 cipher bytes and a body
	// of 2 + 32 + 4 MAC = 38 bytes. The MAC uses SM4-CBC under the same PIN-derived key.
	return runSecured(handle, context, ins, 0, p2, prefix, sizeof(prefix), kSM4_ECB, kSM4_CBC,
			  key.data(), block.data(), block.size(), false);
}

COSRet SKFAPI_SKFApduLayer::changePin(void *handle, void *context, unsigned char pinType,
				      uint16_t appId, const unsigned char *oldPin,
				      size_t oldLength, const unsigned char *newPin,
				      size_t newLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!oldPin || !newPin)
		return COS_ARGUMENTBAD;
	ret = checkPinType(pinType);
	if (ret != COS_OK)
		return ret;
	// The PIN type becomes P2 of the change command, and the old PIN derives the key.
	return pinChange(handle, context, kInsChangePin, pinType, appId, oldPin, oldLength, newPin,
			 newLength);
}

COSRet SKFAPI_SKFApduLayer::unlockPin(void *handle, void *context, uint16_t appId,
				      const unsigned char *adminPin, size_t adminLength,
				      const unsigned char *newPin, size_t newLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!adminPin || !newPin)
		return COS_ARGUMENTBAD;
	// P2 is 0, and the administrator PIN, not the user's, derives the key.
	return pinChange(handle, context, kInsUnlockPin, 0, appId, adminPin, adminLength, newPin,
			 newLength);
}

COSRet SKFAPI_SKFApduLayer::getPinInfo(void *handle, void *context, unsigned char pinType,
				       uint16_t appId, _COSAPI_SKF_PinInfo *info)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!info)
		return COS_ARGUMENTBAD;
	ret = checkPinType(pinType);
	if (ret != COS_OK)
		return ret;
	Body body;
	body.be16(appId);
	Secret reply;
	// Le asks for exactly the 3-byte record; a reply of any other length is refused.
	ret = run(handle, context,
		  withLe(withData(apdu(kInsGetPinInfo, 0, pinType), body.data(), body.size()),
			 kPinInfoLength),
		  &reply);
	if (ret != COS_OK)
		return ret;
	if (reply.size() != kPinInfoLength)
		return COS_RECEIVE_DATA_INVALID;
	// The reply bytes are taken in order: maximum retries, remaining retries, then defaultPin.
	info->maxRetryCount = reply[0];
	info->remainRetryCount = reply[1];
	info->defaultPin = reply[2];
	return COS_OK;
}

COSRet SKFAPI_SKFApduLayer::clearSecureState(void *handle, void *context, uint16_t appId)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	Body body;
	body.be16(appId);
	return run(handle, context,
		   withData(apdu(kInsClearSecureState), body.data(), body.size()), nullptr);
}

/* ---- applications and files ---- */

COSRet SKFAPI_SKFApduLayer::createApplication(void *handle, void *context,
					      const Struct_cosAPPLICATIONINFO *info)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!info)
		return COS_ARGUMENTBAD;
	Body body;
	// Fields go in record order with numbers big-endian. The fixed-width fields are copied whole,
	// whatever they hold.
	body.fixed(info->appName, sizeof(info->appName))
		.fixed(info->adminPin, sizeof(info->adminPin))
		.be32(info->adminPinRetryCount)
		.fixed(info->userPin, sizeof(info->userPin))
		.be32(info->userPinRetryCount)
		.be32(info->createFileRights)
		.u8(info->value1)
		.u8(info->value2)
		.be16(info->value3);
	return run(handle, context,
		   withData(apdu(kInsCreateApplication), body.data(), body.size()), nullptr);
}

COSRet SKFAPI_SKFApduLayer::nameList(void *handle, void *context, const Apdu &a,
				     unsigned char *out, size_t *outLength)
{
	Secret reply;
	COSRet ret = run(handle, context, a, &reply);
	if (ret != COS_OK)
		return ret;
	// An empty reply is given out as a single 0 byte of length 1. enumContainer, by contrast,
	// refuses an empty reply.
	if (reply.empty()) {
		const unsigned char none = 0;
		return giveOut(&none, 1, out, outLength);
	}
	return giveOut(reply.data(), reply.size(), out, outLength);
}

COSRet SKFAPI_SKFApduLayer::enumApplication(void *handle, void *context, unsigned char *names,
					    size_t *length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!length)
		return COS_ARGUMENTBAD;
	// Le 0 and no data field; the reply alone sets the list's length.
	return nameList(handle, context, withLe(apdu(kInsEnumApplication), 0), names, length);
}

COSRet SKFAPI_SKFApduLayer::deleteApplication(void *handle, void *context,
					      const unsigned char *name, size_t length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// An empty name is refused here instead of being sent.
	if (!name || length == 0)
		return COS_ARGUMENTBAD;
	return run(handle, context, withData(apdu(kInsDeleteApplication), name, length), nullptr);
}

COSRet SKFAPI_SKFApduLayer::openApplication(void *handle, void *context,
					    const unsigned char *name, size_t length,
					    _COSAPI_SKF_AppOpenInfo *info)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!name || !info)
		return COS_ARGUMENTBAD;
	Secret reply;
	ret = run(handle, context,
		  withLe(withData(apdu(kInsOpenApplication), name, length), kAppOpenReplyLength),
		  &reply);
	if (ret != COS_OK)
		return ret;
	// SKFReplyParser decides whether the reply forms a valid record and fills info from it.
	return SKFReplyParser::appOpenInfo(reply.data(), reply.size(), *info);
}

COSRet SKFAPI_SKFApduLayer::closeApplication(void *handle, void *context, uint16_t appId)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	Body body;
	body.be16(appId);
	return run(handle, context,
		   withData(apdu(kInsCloseApplication), body.data(), body.size()), nullptr);
}

COSRet SKFAPI_SKFApduLayer::createFile(void *handle, void *context, uint16_t appId,
				       const _COSAPI_SKF_FileAttr *attr)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!attr)
		return COS_ARGUMENTBAD;
	Body body;
	body.fixed(attr->fileName, sizeof(attr->fileName))
		.be32(attr->fileSize)
		.be32(attr->readRights)
		.be32(attr->writeRights);
	// The application id goes in P1 (high byte) and P2 (low byte) instead of the body.
	return run(handle, context,
		   withData(apdu(kInsCreateFile, static_cast<unsigned char>(appId >> 8),
				 static_cast<unsigned char>(appId)),
			    body.data(), body.size()),
		   nullptr);
}

COSRet SKFAPI_SKFApduLayer::deleteFile(void *handle, void *context, uint16_t appId,
				       const unsigned char *name, size_t length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!name || length == 0)
		return COS_ARGUMENTBAD;
	return run(handle, context,
		   withData(apdu(kInsDeleteFile, static_cast<unsigned char>(appId >> 8),
				 static_cast<unsigned char>(appId)),
			    name, length),
		   nullptr);
}

COSRet SKFAPI_SKFApduLayer::enumFiles(void *handle, void *context, uint16_t appId,
				      unsigned char *names, size_t *length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!length)
		return COS_ARGUMENTBAD;
	return nameList(handle, context,
			withLe(apdu(kInsEnumFiles, static_cast<unsigned char>(appId >> 8),
				    static_cast<unsigned char>(appId)),
			       0),
			names, length);
}

COSRet SKFAPI_SKFApduLayer::getFileInfo(void *handle, void *context, uint16_t appId,
					const unsigned char *name, size_t length,
					_COSAPI_SKF_FileInfo *info)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (length == 0 || !name || !info)
		return COS_ARGUMENTBAD;
	Secret reply;
	ret = run(handle, context,
		  withLe(withData(apdu(kInsGetFileInfo, static_cast<unsigned char>(appId >> 8),
				       static_cast<unsigned char>(appId)),
				  name, length),
			 kFileInfoLength),
		  &reply);
	if (ret != COS_OK)
		return ret;
	return SKFReplyParser::fileInfo(reply.data(), reply.size(), *info);
}

COSRet SKFAPI_SKFApduLayer::readFile(void *handle, void *context, uint16_t appId,
				     size_t offset, size_t size, const unsigned char *name,
				     size_t nameLength, unsigned char *output,
				     size_t *outputLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!name || nameLength == 0 || !outputLength)
		return COS_ARGUMENTBAD;
	// This check also covers the length query: even with null output, *outputLength must be at
	// least size.
	if (size > *outputLength)
		return COS_BUFFER_TOO_SMALL;
	/* Offsets travel in 16 bits: a range past 64 KiB would wrap onto the
	 * file's start. */
	if (offset > kFileSpace || size > kFileSpace - offset || nameLength > kMaxField - 8)
		return COS_DATA_LEN_ERROR;
	// The length query just returns size; nothing is sent.
	if (!output) {
		*outputLength = size;
		return COS_OK;
	}
	// With nothing to read, no call is opened and nothing is sent.
	if (size == 0)
		return COS_OK;
	/* Every chunk goes out in the framing of this one call. */
	std::unique_ptr<CallFraming> call;
	ret = openCall(call);
	if (ret != COS_OK)
		return ret;
	for (size_t done = 0; done < size;) {
		// Chunks hold at most kFileChunk bytes: a size of 2.5 times kFileChunk goes as two full
		// chunks and a half one.
		const size_t chunk = size - done < kFileChunk ? size - done : kFileChunk;
		Body body;
		// Each chunk's body is application id, 16-bit offset, chunk length, name length, then the
		// name. That puts 8 bytes before the name, which the kMaxField - 8 check above keeps
		// within one data field.
		body.be16(appId)
			.be16(static_cast<uint32_t>((offset + done) & 0xFFFF))
			.be16(static_cast<uint32_t>(chunk))
			.be16(static_cast<uint32_t>(nameLength & 0xFFFF))
			.bytes(name, nameLength);
		Secret reply;
		ret = run(handle, context,
			  withLe(withData(apdu(kInsReadFile), body.data(), body.size()), size),
			  &reply, call.get());
		if (ret != COS_OK)
			return ret;
		/* Each chunk fills exactly its place in the output. */
		if (reply.size() != chunk)
			return COS_RECEIVE_DATA_INVALID;
		// done advances by exactly the copied chunk, so output fills contiguously from its start.
		std::memcpy(output + done, reply.data(), chunk);
		done += chunk;
	}
	return COS_OK;
}

COSRet SKFAPI_SKFApduLayer::writeFile(void *handle, void *context, uint16_t appId,
				      size_t offset, const unsigned char *name, size_t nameLength,
				      const unsigned char *data, size_t length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// A name length that is a multiple of 65,536 would show as 0 in its 16-bit field, so it counts
	// as empty.
	if (!name || !data || length == 0 || (nameLength & 0xFFFF) == 0)
		return COS_ARGUMENTBAD;
	// The name repeats in every chunk, so it must leave room for data. Each body then holds at
	// most 8 + kWriteChunkRoom bytes.
	if (nameLength >= kWriteChunkRoom || offset > kFileSpace || length > kFileSpace - offset)
		return COS_DATA_LEN_ERROR;
	// With nameLength 10, each chunk carries at most kWriteChunkRoom - 10 data bytes.
	const size_t room = kWriteChunkRoom - nameLength;
	std::unique_ptr<CallFraming> call;
	ret = openCall(call);
	if (ret != COS_OK)
		return ret;
	for (size_t done = 0; done < length;) {
		const size_t chunk = length - done < room ? length - done : room;
		Body body;
		// Each chunk's body is application id, 16-bit offset, name length, name, chunk length,
		// then data. The field order differs from readFile's.
		body.be16(appId)
			.be16(static_cast<uint32_t>((offset + done) & 0xFFFF))
			.be16(static_cast<uint32_t>(nameLength))
			.bytes(name, nameLength)
			.be16(static_cast<uint32_t>(chunk))
			.bytes(data + done, chunk);
		// Only the status is read. A failing chunk stops the loop, and the chunks before it have
		// already been sent.
		ret = run(handle, context, withData(apdu(kInsWriteFile), body.data(), body.size()),
			  nullptr, call.get());
		if (ret != COS_OK)
			return ret;
		done += chunk;
	}
	return COS_OK;
}

/* ---- containers and certificates ---- */

namespace {

bool badContainerName(const unsigned char *name, size_t length)
{
	// Names of 1 to kContainerNameMax bytes are accepted.
	return !name || length == 0 || length > kContainerNameMax;
}

} /* namespace */

// Shared by createContainer and openContainer, which differ only in INS.
COSRet SKFAPI_SKFApduLayer::containerByName(unsigned char ins, void *handle, void *context,
					    uint16_t appId, const unsigned char *name,
					    size_t length, uint16_t *containerId)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (badContainerName(name, length) || !containerId)
		return COS_ARGUMENTBAD;
	Body body;
	body.be16(appId).bytes(name, length);
	Secret reply;
	ret = run(handle, context, withLe(withData(apdu(ins), body.data(), body.size()), 2),
		  &reply);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader r(reply.data(), reply.size());
	uint16_t id = 0;
	// The id is the first two reply bytes, high byte first; further bytes are ignored.
	if (!r.be16(id))
		return COS_RECEIVE_DATA_INVALID;
	*containerId = id;
	return COS_OK;
}

COSRet SKFAPI_SKFApduLayer::createContainer(void *handle, void *context, uint16_t appId,
					    const unsigned char *name, size_t length,
					    uint16_t *containerId)
{
	return containerByName(kInsCreateContainer, handle, context, appId, name, length,
			       containerId);
}

COSRet SKFAPI_SKFApduLayer::openContainer(void *handle, void *context, uint16_t appId,
					  const unsigned char *name, size_t length,
					  uint16_t *containerId)
{
	return containerByName(kInsOpenContainer, handle, context, appId, name, length,
			       containerId);
}

COSRet SKFAPI_SKFApduLayer::closeContainer(void *handle, void *context, uint16_t appId,
					   uint16_t containerId)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	Body body;
	body.be16(appId).be16(containerId);
	return run(handle, context,
		   withData(apdu(kInsCloseContainer), body.data(), body.size()), nullptr);
}

COSRet SKFAPI_SKFApduLayer::enumContainer(void *handle, void *context, uint16_t appId,
					  unsigned char *names, size_t *length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!length)
		return COS_ARGUMENTBAD;
	Body body;
	body.be16(appId);
	Secret reply;
	// Unlike enumApplication and enumFiles, no Le is sent, and an empty reply counts as invalid.
	ret = run(handle, context, withData(apdu(kInsEnumContainer), body.data(), body.size()),
		  &reply);
	if (ret != COS_OK)
		return ret;
	if (reply.empty())
		return COS_RECEIVE_DATA_INVALID;
	return giveOut(reply.data(), reply.size(), names, length);
}

COSRet SKFAPI_SKFApduLayer::deleteContainer(void *handle, void *context, uint16_t appId,
					    const unsigned char *name, size_t length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (badContainerName(name, length))
		return COS_ARGUMENTBAD;
	Body body;
	body.be16(appId).bytes(name, length);
	return run(handle, context,
		   withData(apdu(kInsDeleteContainer), body.data(), body.size()), nullptr);
}

COSRet SKFAPI_SKFApduLayer::getContainerInfo(void *handle, void *context, uint16_t appId,
					     const unsigned char *name, size_t length,
					     _COSAPI_SKF_ContainerInfo *info)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (badContainerName(name, length) || !info)
		return COS_ARGUMENTBAD;
	Body body;
	body.be16(appId).bytes(name, length);
	Secret reply;
	ret = run(handle, context,
		  withLe(withData(apdu(kInsGetContainerInfo), body.data(), body.size()),
			 kContainerInfoLength),
		  &reply);
	if (ret != COS_OK)
		return ret;
	return SKFReplyParser::containerInfo(reply.data(), reply.size(), *info);
}

COSRet SKFAPI_SKFApduLayer::importCertificate(void *handle, void *context, uint16_t appId,
					      uint16_t containerId, unsigned char signFlag,
					      const unsigned char *cert, size_t length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!cert || length == 0)
		return COS_ARGUMENTBAD;
	// The body puts 9 bytes ahead of the certificate, and run still refuses any body over
	// kMaxField.
	if (length > kMaxField)
		return COS_DATA_LEN_ERROR;
	Body body;
	// The certificate length is repeated as a 32-bit field in front of its bytes.
	body.be16(appId).be16(containerId).u8(signFlag).be32(static_cast<uint32_t>(length)).bytes(
		cert, length);
	return run(handle, context,
		   withData(apdu(kInsImportCertificate), body.data(), body.size()), nullptr);
}

COSRet SKFAPI_SKFApduLayer::exportCertificate(void *handle, void *context, uint16_t appId,
					      uint16_t containerId, unsigned char signFlag,
					      unsigned char *cert, size_t *length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!length)
		return COS_ARGUMENTBAD;
	Body body;
	body.be16(appId).be16(containerId);
	Secret reply;
	// signFlag selects the certificate through P1.
	ret = run(handle, context,
		  withLe(withData(apdu(kInsExportCertificate, signFlag), body.data(), body.size()),
			 0),
		  &reply);
	if (ret != COS_OK)
		return ret;
	const unsigned char *data = nullptr;
	size_t dataLength = 0;
	// The parser points into reply, which stays alive until giveOut has copied from it.
	ret = SKFReplyParser::lengthPrefixed(reply.data(), reply.size(), data, dataLength);
	if (ret != COS_OK)
		return ret;
	return giveOut(data, dataLength, cert, length);
}

/* ---- ECC ---- */

COSRet SKFAPI_SKFApduLayer::genECCKeyPair(void *handle, void *context, uint16_t appId,
					  uint16_t containerId, uint32_t bits,
					  unsigned char *publicKey, size_t *length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!length)
		return COS_ARGUMENTBAD;
	Body body;
	body.be16(appId).be16(containerId).be32(bits);
	Secret reply;
	ret = run(handle, context,
		  withLe(withData(apdu(kInsGenECCKeyPair), body.data(), body.size()), 0), &reply);
	if (ret != COS_OK)
		return ret;
	// The public key must be exactly one point of the given bit length; a shorter or longer reply
	// is refused.
	if (reply.size() != SKFReplyParser::pointLength(bits))
		return COS_RECEIVE_DATA_INVALID;
	return giveOut(reply.data(), reply.size(), publicKey, length);
}

COSRet SKFAPI_SKFApduLayer::importECCKeyPair(void *handle, void *context, uint16_t appId,
					     uint16_t containerId, uint32_t version,
					     uint32_t symmAlg, uint32_t bits,
					     const unsigned char *symmKey, size_t symmKeyLength,
					     uint32_t keyBits, const unsigned char *publicKey,
					     size_t publicKeyLength, const unsigned char *privateKey,
					     size_t privateKeyLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!symmKey || !publicKey || !privateKey)
		return COS_ARGUMENTBAD;
	if (over32(privateKeyLength))
		return COS_DATA_LEN_ERROR;
	Secret block;
	// deviceCipherBlock recasts the caller's wrapped symmetric key into the device's block layout,
	// sized from the point length of bits.
	ret = SKFReplyParser::deviceCipherBlock(symmKey, symmKeyLength,
						SKFReplyParser::pointLength(bits), block);
	if (ret != COS_OK)
		return ret;
	Body body;
	body.be16(appId)
		.be16(containerId)
		.be32(version)
		.be32(symmAlg)
		.be32(bits)
		.bytes(block.data(), block.size())
		.be32(keyBits)
		.bytes(publicKey, publicKeyLength)
		.be32(static_cast<uint32_t>(privateKeyLength))
		.bytes(privateKey, privateKeyLength);
	return run(handle, context,
		   withData(apdu(kInsImportECCKeyPair), body.data(), body.size()), nullptr);
}

COSRet SKFAPI_SKFApduLayer::eccSignData(void *handle, void *context, uint16_t appId,
					uint16_t containerId, unsigned char mode,
					const unsigned char *id, size_t idLength,
					const unsigned char *data, size_t length, uint32_t *bits,
					unsigned char *signature, size_t *signatureLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!data || !bits || !signatureLength)
		return COS_ARGUMENTBAD;
	ret = checkSignType(mode);
	if (ret != COS_OK)
		return ret;
	// Mode 1 adds an id prefixed by its 32-bit length; mode 2 sends the data alone after the ids.
	// The mode also goes in P1.
	if (mode == 1 && !id)
		return COS_ARGUMENTBAD;
	if (mode == 1 && over32(idLength))
		return COS_DATA_LEN_ERROR;
	Body body;
	body.be16(appId).be16(containerId);
	if (mode == 1)
		body.be32(static_cast<uint32_t>(idLength)).bytes(id, idLength);
	body.bytes(data, length);
	Secret reply;
	ret = run(handle, context,
		  withLe(withData(apdu(kInsECCSignData, mode), body.data(), body.size()), 0),
		  &reply);
	if (ret != COS_OK)
		return ret;
	// *bits is set from the first four reply bytes before bitsAndPoint parses the reply, so it is
	// already written if the parse fails.
	if (reply.size() < 4)
		return COS_RECEIVE_DATA_INVALID;
	*bits = (uint32_t(reply[0]) << 24) | (uint32_t(reply[1]) << 16) | (uint32_t(reply[2]) << 8) |
		reply[3];
	const unsigned char *sig = nullptr;
	size_t sigLength = 0;
	size_t end = 0;
	uint32_t b = 0;
	ret = SKFReplyParser::bitsAndPoint(reply.data(), reply.size(), b, sig, sigLength, end);
	if (ret != COS_OK)
		return ret;
	return giveOut(sig, sigLength, signature, signatureLength);
}

COSRet SKFAPI_SKFApduLayer::eccVerify(void *handle, void *context, uint32_t bits,
				      const unsigned char *publicKey, size_t publicKeyLength,
				      const unsigned char *data, size_t length,
				      const unsigned char *signature, size_t signatureLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!publicKey || !data || !signature)
		return COS_ARGUMENTBAD;
	if (over32(length))
		return COS_DATA_LEN_ERROR;
	Body body;
	// The body is bit length, public key, 32-bit data length, data, then the signature with no
	// length field of its own.
	body.be32(bits)
		.bytes(publicKey, publicKeyLength)
		.be32(static_cast<uint32_t>(length))
		.bytes(data, length)
		.bytes(signature, signatureLength);
	return run(handle, context, withData(apdu(kInsECCVerify), body.data(), body.size()),
		   nullptr);
}

// Shared by the ECC encryption and session-key exports. It runs the APDU, reads the 4-byte bit
// length, parses the cipher block, and reads a key id from the two bytes after the block when one
// is wanted.
COSRet SKFAPI_SKFApduLayer::cipherOut(void *handle, void *context, const Apdu &a,
				      uint32_t *bits, unsigned char *output,
				      size_t *outputLength, uint16_t *keyId)
{
	Secret reply;
	COSRet ret = run(handle, context, a, &reply);
	if (ret != COS_OK)
		return ret;
	/* The bit length is delivered before the block is looked at. */
	if (reply.size() < 4)
		return COS_RECEIVE_DATA_INVALID;
	*bits = (uint32_t(reply[0]) << 24) | (uint32_t(reply[1]) << 16) | (uint32_t(reply[2]) << 8) |
		reply[3];
	uint32_t b = 0;
	Secret block;
	size_t end = 0;
	ret = SKFReplyParser::cipherReply(reply.data(), reply.size(), b, block, end);
	if (ret != COS_OK)
		return ret;
	if (keyId) {
		// The key id must fit within the reply after the parsed block.
		if (reply.size() - end < 2)
			return COS_RECEIVE_DATA_INVALID;
		*keyId = static_cast<uint16_t>((reply[end] << 8) | reply[end + 1]);
	}
	return giveOut(block.data(), block.size(), output, outputLength);
}

COSRet SKFAPI_SKFApduLayer::extECCEncrypt(void *handle, void *context, uint32_t bits,
					  const unsigned char *publicKey, size_t publicKeyLength,
					  const unsigned char *input, size_t inputLength,
					  uint32_t *outBits, unsigned char *cipher,
					  size_t *cipherLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!publicKey || !input || !outBits || !cipherLength)
		return COS_ARGUMENTBAD;
	if (over32(inputLength))
		return COS_DATA_LEN_ERROR;
	Body body;
	body.be32(bits)
		.bytes(publicKey, publicKeyLength)
		.be32(static_cast<uint32_t>(inputLength))
		.bytes(input, inputLength);
	// No key id is expected after an external encryption.
	return cipherOut(handle, context,
			 withLe(withData(apdu(kInsExtECCEncrypt), body.data(), body.size()), 0),
			 outBits, cipher, cipherLength, nullptr);
}

COSRet SKFAPI_SKFApduLayer::extECCDecrypt(void *handle, void *context, uint32_t bits,
					  const unsigned char *privateKey,
					  size_t privateKeyLength, const unsigned char *cipher,
					  size_t cipherLength, unsigned char *output,
					  size_t *outputLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!privateKey || !cipher || !outputLength)
		return COS_ARGUMENTBAD;
	Secret block;
	// The caller's cipher is converted into the device's layout before it is sent.
	ret = SKFReplyParser::deviceCipherBlock(cipher, cipherLength,
						SKFReplyParser::pointLength(bits), block);
	if (ret != COS_OK)
		return ret;
	Body body;
	body.be32(bits).bytes(privateKey, privateKeyLength).bytes(block.data(), block.size());
	Secret reply;
	ret = run(handle, context,
		  withLe(withData(apdu(kInsExtECCDecrypt), body.data(), body.size()), 0), &reply);
	if (ret != COS_OK)
		return ret;
	const unsigned char *plain = nullptr;
	size_t plainLength = 0;
	// The plaintext arrives length-prefixed, and only the counted bytes are given out.
	ret = SKFReplyParser::lengthPrefixed(reply.data(), reply.size(), plain, plainLength);
	if (ret != COS_OK)
		return ret;
	return giveOut(plain, plainLength, output, outputLength);
}

COSRet SKFAPI_SKFApduLayer::extECCSign(void *handle, void *context, uint32_t bits,
				       const unsigned char *privateKey, size_t privateKeyLength,
				       const unsigned char *data, size_t length,
				       unsigned char *signature, size_t *signatureLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!privateKey || !data || !signatureLength)
		return COS_ARGUMENTBAD;
	if (over32(length))
		return COS_DATA_LEN_ERROR;
	Body body;
	body.be32(bits)
		.bytes(privateKey, privateKeyLength)
		.be32(static_cast<uint32_t>(length))
		.bytes(data, length);
	Secret reply;
	ret = run(handle, context,
		  withLe(withData(apdu(kInsExtECCSign), body.data(), body.size()), 0), &reply);
	if (ret != COS_OK)
		return ret;
	const size_t point = SKFReplyParser::pointLength(bits);
	// Exactly one point's worth of bytes is given out; any trailing bytes are dropped.
	if (reply.size() < point)
		return COS_RECEIVE_DATA_INVALID;
	return giveOut(reply.data(), point, signature, signatureLength);
}

COSRet SKFAPI_SKFApduLayer::exportPublicKey(void *handle, void *context, uint16_t appId,
					    uint16_t containerId, unsigned char signFlag,
					    unsigned char *key, uint32_t *bits,
					    unsigned char *output, size_t *outputLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!key || !bits || !outputLength)
		return COS_ARGUMENTBAD;
	Body body;
	body.be16(appId).be16(containerId);
	Secret reply;
	ret = run(handle, context,
		  withLe(withData(apdu(kInsExportPublicKey, signFlag), body.data(), body.size()),
			 0),
		  &reply);
	if (ret != COS_OK)
		return ret;
	if (reply.size() < 4)
		return COS_RECEIVE_DATA_INVALID;
	*bits = (uint32_t(reply[0]) << 24) | (uint32_t(reply[1]) << 16) | (uint32_t(reply[2]) << 8) |
		reply[3];
	uint32_t b = 0;
	unsigned char form = 0;
	const unsigned char *data = nullptr;
	size_t dataLength = 0;
	// *bits takes the raw first four bytes, and *key takes the form byte the parser reports.
	ret = SKFReplyParser::publicKey(reply.data(), reply.size(), b, form, data, dataLength);
	if (ret != COS_OK)
		return ret;
	*key = form;
	return giveOut(data, dataLength, output, outputLength);
}

/* ---- ECC session keys and agreement ---- */

COSRet SKFAPI_SKFApduLayer::eccExportSessionKey(void *handle, void *context, uint16_t appId,
						uint16_t containerId, uint32_t algorithm,
						const unsigned char *publicKey,
						size_t publicKeyLength, uint32_t bits,
						uint32_t *outBits, unsigned char *cipher,
						size_t *cipherLength, uint16_t *keyId)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!publicKey || !outBits || !cipherLength || !keyId)
		return COS_ARGUMENTBAD;
	Body body;
	body.be16(appId).be16(containerId).be32(algorithm).bytes(publicKey, publicKeyLength).be32(
		bits);
	// Here the key id that follows the cipher block is required.
	return cipherOut(handle, context,
			 withLe(withData(apdu(kInsECCExportSessionKey), body.data(), body.size()), 0),
			 outBits, cipher, cipherLength, keyId);
}

COSRet SKFAPI_SKFApduLayer::eccExportSessionKeyEx(void *handle, void *context, uint16_t appId,
						  uint16_t containerId, uint16_t keyId,
						  uint32_t bits, const unsigned char *publicKey,
						  size_t publicKeyLength, uint32_t *outBits,
						  unsigned char *cipher, size_t *cipherLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!publicKey || !outBits || !cipherLength)
		return COS_ARGUMENTBAD;
	Body body;
	// The session key is named by an existing id, so no id comes back.
	body.be16(appId).be16(containerId).be16(keyId).be32(bits).bytes(publicKey, publicKeyLength);
	return cipherOut(
		handle, context,
		withLe(withData(apdu(kInsECCExportSessionKeyEx), body.data(), body.size()), 0),
		outBits, cipher, cipherLength, nullptr);
}

COSRet SKFAPI_SKFApduLayer::generateAgreementDataWithECC(
	void *handle, void *context, uint16_t appId, uint16_t containerId, uint32_t algorithm,
	const unsigned char *id, size_t idLength, uint32_t *bits, unsigned char *publicKey,
	size_t *publicKeyLength, uint32_t *agreementId)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!id || !bits || !publicKeyLength || !agreementId)
		return COS_ARGUMENTBAD;
	if (over32(idLength))
		return COS_DATA_LEN_ERROR;
	Body body;
	body.be16(appId).be16(containerId).be32(algorithm).be32(static_cast<uint32_t>(idLength)).bytes(
		id, idLength);
	Secret reply;
	ret = run(handle, context,
		  withLe(withData(apdu(kInsGenerateAgreementData), body.data(), body.size()), 0),
		  &reply);
	if (ret != COS_OK)
		return ret;
	uint32_t b = 0;
	const unsigned char *point = nullptr;
	size_t pointLength = 0;
	size_t end = 0;
	ret = SKFReplyParser::bitsAndPoint(reply.data(), reply.size(), b, point, pointLength, end);
	if (ret != COS_OK)
		return ret;
	// The four bytes after the point carry the agreement id, high byte first.
	if (reply.size() - end < 4)
		return COS_RECEIVE_DATA_INVALID;
	*bits = b;
	*agreementId = (uint32_t(reply[end]) << 24) | (uint32_t(reply[end + 1]) << 16) |
		       (uint32_t(reply[end + 2]) << 8) | reply[end + 3];
	return giveOut(point, pointLength, publicKey, publicKeyLength);
}

COSRet SKFAPI_SKFApduLayer::generateAgreementDataAndKeyWithECC(
	void *handle, void *context, uint16_t appId, uint16_t containerId, uint32_t algorithm,
	uint32_t bits, const unsigned char *publicKey, size_t publicKeyLength, uint32_t tempBits,
	const unsigned char *tempPublicKey, size_t tempPublicKeyLength, const unsigned char *id,
	size_t idLength, const unsigned char *peerId, size_t peerIdLength, uint32_t *outBits,
	unsigned char *outTempPublicKey, size_t *outTempPublicKeyLength, uint16_t *keyId)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!publicKey || !tempPublicKey || !id || !peerId || !outBits ||
	    !outTempPublicKeyLength || !keyId)
		return COS_ARGUMENTBAD;
	if (over32(idLength) || over32(peerIdLength))
		return COS_DATA_LEN_ERROR;
	Body body;
	body.be16(appId)
		.be16(containerId)
		.be32(algorithm)
		.be32(bits)
		.bytes(publicKey, publicKeyLength)
		.be32(tempBits)
		.bytes(tempPublicKey, tempPublicKeyLength)
		.be32(static_cast<uint32_t>(idLength))
		.bytes(id, idLength)
		.be32(static_cast<uint32_t>(peerIdLength))
		.bytes(peerId, peerIdLength);
	Secret reply;
	ret = run(handle, context,
		  withLe(withData(apdu(kInsGenerateAgreementDataAndKey), body.data(), body.size()),
			 0),
		  &reply);
	if (ret != COS_OK)
		return ret;
	uint32_t b = 0;
	const unsigned char *point = nullptr;
	size_t pointLength = 0;
	size_t end = 0;
	ret = SKFReplyParser::bitsAndPoint(reply.data(), reply.size(), b, point, pointLength, end);
	if (ret != COS_OK)
		return ret;
	// Of the four bytes after the point, the key id is taken from the last two.
	if (reply.size() - end < 4)
		return COS_RECEIVE_DATA_INVALID;
	*outBits = b;
	*keyId = static_cast<uint16_t>((reply[end + 2] << 8) | reply[end + 3]);
	return giveOut(point, pointLength, outTempPublicKey, outTempPublicKeyLength);
}

COSRet SKFAPI_SKFApduLayer::generateKeyWithECC(void *handle, void *context, uint16_t appId,
					       uint16_t containerId, uint32_t agreementId,
					       uint32_t bits, const unsigned char *publicKey,
					       size_t publicKeyLength, uint32_t tempBits,
					       const unsigned char *tempPublicKey,
					       size_t tempPublicKeyLength, const unsigned char *id,
					       size_t idLength, uint16_t *keyId)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!publicKey || !tempPublicKey || !id || !keyId)
		return COS_ARGUMENTBAD;
	if (over32(idLength))
		return COS_DATA_LEN_ERROR;
	Body body;
	body.be16(appId)
		.be16(containerId)
		.be32(agreementId)
		.be32(bits)
		.bytes(publicKey, publicKeyLength)
		.be32(tempBits)
		.bytes(tempPublicKey, tempPublicKeyLength)
		.be32(static_cast<uint32_t>(idLength))
		.bytes(id, idLength);
	Secret reply;
	// Le is 4, and the key id is read from bytes 2 and 3 of the reply.
	ret = run(handle, context,
		  withLe(withData(apdu(kInsGenerateKey), body.data(), body.size()), 4), &reply);
	if (ret != COS_OK)
		return ret;
	if (reply.size() < 4)
		return COS_RECEIVE_DATA_INVALID;
	*keyId = static_cast<uint16_t>((reply[2] << 8) | reply[3]);
	return COS_OK;
}

/* ---- session keys ---- */

namespace {

// The first two reply bytes, high byte first, are the session key id. A shorter reply is refused.
COSRet keyIdFrom(const Secret &reply, uint16_t *keyId)
{
	if (reply.size() < 2)
		return COS_RECEIVE_DATA_INVALID;
	*keyId = static_cast<uint16_t>((reply[0] << 8) | reply[1]);
	return COS_OK;
}

} /* namespace */

COSRet SKFAPI_SKFApduLayer::importSessionKey(void *handle, void *context, uint16_t appId,
					     uint16_t containerId, uint32_t algorithm,
					     unsigned char type, uint32_t bits,
					     const unsigned char *wrapped, size_t length,
					     uint16_t *keyId)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!wrapped || !keyId)
		return COS_ARGUMENTBAD;
	if (length > kMaxField)
		return COS_DATA_LEN_ERROR;
	Body body;
	body.be16(appId).be16(containerId).be32(algorithm);
	// With type set, the wrapped key is converted into the device block, and its length field
	// counts the caller's length plus 8, followed by the bit length. Otherwise the key goes out as
	// given after its length.
	if (type) {
		Secret block;
		ret = SKFReplyParser::deviceCipherBlock(wrapped, length,
							SKFReplyParser::pointLength(bits), block);
		if (ret != COS_OK)
			return ret;
		body.be32(static_cast<uint32_t>(length + 8)).be32(bits).bytes(block.data(),
									       block.size());
	} else {
		body.be32(static_cast<uint32_t>(length)).bytes(wrapped, length);
	}
	Secret reply;
	// No Le is sent, yet the reply is read for the key id.
	ret = run(handle, context, withData(apdu(kInsImportSessionKey), body.data(), body.size()),
		  &reply);
	if (ret != COS_OK)
		return ret;
	return keyIdFrom(reply, keyId);
}

COSRet SKFAPI_SKFApduLayer::importSymmKey(void *handle, void *context, uint16_t appId,
					  uint16_t containerId, uint32_t algorithm,
					  const unsigned char *key, size_t length, uint16_t *keyId)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!key || !keyId)
		return COS_ARGUMENTBAD;
	if (length > kMaxField)
		return COS_DATA_LEN_ERROR;
	Body body;
	body.be16(appId).be16(containerId).be32(algorithm).be32(static_cast<uint32_t>(length)).bytes(
		key, length);
	Secret reply;
	ret = run(handle, context,
		  withLe(withData(apdu(kInsImportSymmKey), body.data(), body.size()), 2), &reply);
	if (ret != COS_OK)
		return ret;
	return keyIdFrom(reply, keyId);
}

COSRet SKFAPI_SKFApduLayer::setSymmKey(void *handle, void *context, uint16_t appId,
				       uint16_t containerId, uint32_t algorithm,
				       const unsigned char *key, size_t length, uint16_t *keyId)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!key || !keyId)
		return COS_ARGUMENTBAD;
	Body body;
	// No length field is sent; the key bytes end the body.
	body.be16(appId).be16(containerId).be32(algorithm).bytes(key, length);
	Secret reply;
	ret = run(handle, context,
		  withLe(withData(apdu(kInsSetSymmKey), body.data(), body.size()), 2), &reply);
	if (ret != COS_OK)
		return ret;
	return keyIdFrom(reply, keyId);
}

/* ---- cipher and MAC streams ---- */

COSRet SKFAPI_SKFApduLayer::streamInit(void *handle, void *context, unsigned char ins,
				       uint16_t appId, uint16_t containerId, uint16_t keyId,
				       uint32_t parameter, const unsigned char *iv,
				       size_t ivLength, uint32_t padding, uint32_t feedBits)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// A null IV is allowed only with length 0.
	if (ivLength && !iv)
		return COS_ARGUMENTBAD;
	if (ivLength > 0xFFFF)
		return COS_DATA_LEN_ERROR;
	Body body;
	// The IV carries a 16-bit length. Any nonzero padding is sent as 1.
	body.be16(appId)
		.be16(containerId)
		.be16(keyId)
		.be32(parameter)
		.be16(static_cast<uint32_t>(ivLength))
		.bytes(iv, ivLength)
		.be32(padding ? 1 : 0)
		.be32(feedBits);
	return run(handle, context, withData(apdu(ins), body.data(), body.size()), nullptr);
}

COSRet SKFAPI_SKFApduLayer::streamData(bool needInput, void *handle, void *context,
				       const Apdu &head, uint16_t appId, uint16_t containerId,
				       uint16_t keyId, const unsigned char *input,
				       size_t inputLength, unsigned char *output,
				       size_t *outputLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// The final commands pass needInput false, so input may be null there. Data is appended only
	// when present and non-empty.
	if (!outputLength || (needInput && !input))
		return COS_ARGUMENTBAD;
	Body body;
	body.be16(appId).be16(containerId).be16(keyId);
	if (input && inputLength)
		body.bytes(input, inputLength);
	// head keeps its INS and any Le; only the data field is replaced by the body.
	Apdu a = head;
	a.data = body.data();
	a.lc = body.size();
	a.hasData = true;
	Secret reply;
	ret = run(handle, context, a, &reply);
	if (ret != COS_OK)
		return ret;
	return giveOut(reply.data(), reply.size(), output, outputLength);
}

COSRet SKFAPI_SKFApduLayer::encryptInit(void *handle, void *context, uint16_t appId,
					uint16_t containerId, uint16_t keyId, uint32_t algorithm,
					const unsigned char *iv, size_t ivLength, uint32_t padding,
					uint32_t feedBits)
{
	return streamInit(handle, context, kInsEncryptInit, appId, containerId, keyId, algorithm,
			  iv, ivLength, padding, feedBits);
}

COSRet SKFAPI_SKFApduLayer::decryptInit(void *handle, void *context, uint16_t appId,
					uint16_t containerId, uint16_t keyId, uint32_t algorithm,
					const unsigned char *iv, size_t ivLength, uint32_t padding,
					uint32_t feedBits)
{
	// Each decrypt INS is the matching encrypt INS plus kInsDecryptOffset, with an identical body.
	return streamInit(handle, context, kInsEncryptInit + kInsDecryptOffset, appId,
			  containerId, keyId, algorithm, iv, ivLength, padding, feedBits);
}

COSRet SKFAPI_SKFApduLayer::macInit(void *handle, void *context, uint16_t appId,
				    uint16_t containerId, uint16_t keyId, uint32_t algorithm,
				    const unsigned char *iv, size_t ivLength, uint32_t padding,
				    uint32_t feedBits)
{
	return streamInit(handle, context, kInsMacInit, appId, containerId, keyId, algorithm, iv,
			  ivLength, padding, feedBits);
}

COSRet SKFAPI_SKFApduLayer::encrypt(void *handle, void *context, uint16_t appId,
				    uint16_t containerId, uint16_t keyId,
				    const unsigned char *input, size_t inputLength,
				    unsigned char *output, size_t *outputLength)
{
	// Only the single-shot encrypt sends Le 0; update and final send no Le.
	return streamData(true, handle, context, withLe(apdu(kInsEncrypt), 0), appId, containerId,
			  keyId, input, inputLength, output, outputLength);
}

COSRet SKFAPI_SKFApduLayer::encryptUpdate(void *handle, void *context, uint16_t appId,
					  uint16_t containerId, uint16_t keyId,
					  const unsigned char *input, size_t inputLength,
					  unsigned char *output, size_t *outputLength)
{
	return streamData(true, handle, context, apdu(kInsEncryptUpdate), appId, containerId, keyId,
			  input, inputLength, output, outputLength);
}

COSRet SKFAPI_SKFApduLayer::encryptFinal(void *handle, void *context, uint16_t appId,
					 uint16_t containerId, uint16_t keyId,
					 const unsigned char *input, size_t inputLength,
					 unsigned char *output, size_t *outputLength)
{
	return streamData(false, handle, context, apdu(kInsEncryptFinal), appId, containerId, keyId,
			  input, inputLength, output, outputLength);
}

COSRet SKFAPI_SKFApduLayer::decrypt(void *handle, void *context, uint16_t appId,
				    uint16_t containerId, uint16_t keyId,
				    const unsigned char *input, size_t inputLength,
				    unsigned char *output, size_t *outputLength)
{
	return streamData(true, handle, context, apdu(kInsEncrypt + kInsDecryptOffset), appId,
			  containerId, keyId, input, inputLength, output, outputLength);
}

COSRet SKFAPI_SKFApduLayer::decryptUpdate(void *handle, void *context, uint16_t appId,
					  uint16_t containerId, uint16_t keyId,
					  const unsigned char *input, size_t inputLength,
					  unsigned char *output, size_t *outputLength)
{
	return streamData(true, handle, context, apdu(kInsEncryptUpdate + kInsDecryptOffset), appId,
			  containerId, keyId, input, inputLength, output, outputLength);
}

COSRet SKFAPI_SKFApduLayer::decryptFinal(void *handle, void *context, uint16_t appId,
					 uint16_t containerId, uint16_t keyId,
					 const unsigned char *input, size_t inputLength,
					 unsigned char *output, size_t *outputLength)
{
	return streamData(false, handle, context, apdu(kInsEncryptFinal + kInsDecryptOffset), appId,
			  containerId, keyId, input, inputLength, output, outputLength);
}

COSRet SKFAPI_SKFApduLayer::mac(void *handle, void *context, uint16_t appId,
				uint16_t containerId, uint16_t keyId, const unsigned char *input,
				size_t inputLength, unsigned char *output, size_t *outputLength)
{
	// MAC and MAC final request 16 bytes through Le.
	return streamData(true, handle, context, withLe(apdu(kInsMac), 16), appId, containerId,
			  keyId, input, inputLength, output, outputLength);
}

COSRet SKFAPI_SKFApduLayer::macFinal(void *handle, void *context, uint16_t appId,
				     uint16_t containerId, uint16_t keyId,
				     const unsigned char *input, size_t inputLength,
				     unsigned char *output, size_t *outputLength)
{
	return streamData(false, handle, context, withLe(apdu(kInsMacFinal), 16), appId,
			  containerId, keyId, input, inputLength, output, outputLength);
}

COSRet SKFAPI_SKFApduLayer::macUpdate(void *handle, void *context, uint16_t appId,
				      uint16_t containerId, uint16_t keyId,
				      const unsigned char *input, size_t inputLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!input)
		return COS_ARGUMENTBAD;
	Body body;
	body.be16(appId).be16(containerId).be16(keyId).bytes(input, inputLength);
	// Only a status comes back from a MAC update, so no output is read.
	return run(handle, context, withData(apdu(kInsMacUpdate), body.data(), body.size()),
		   nullptr);
}

COSRet SKFAPI_SKFApduLayer::destroySessionKey(void *handle, void *context, uint16_t appId,
					      uint16_t containerId, uint16_t keyId)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	Body body;
	body.be16(appId).be16(containerId).be16(keyId);
	// Le 0 is sent, although only the status is read.
	return run(handle, context,
		   withLe(withData(apdu(kInsDestroySessionKey), body.data(), body.size()), 0),
		   nullptr);
}

/* ---- digests ---- */

COSRet SKFAPI_SKFApduLayer::digestInit(void *handle, void *context, uint32_t algorithm,
				       uint32_t bits, const unsigned char *publicKey,
				       size_t publicKeyLength, const unsigned char *id,
				       size_t idLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	ret = checkHashAlg(algorithm);
	if (ret != COS_OK)
		return ret;
	unsigned char code = 0;
	// checkHashAlg and hashCode accept the same three identifiers, and the hash's code goes in P2.
	if (!hashCode(algorithm, code))
		return COS_ARGUMENTBAD;
	Body body;
	// Public key and id are sent only when both are given; either one alone leaves the body empty.
	if (publicKey && id) {
		if (over32(idLength))
			return COS_DATA_LEN_ERROR;
		body.be32(bits)
			.bytes(publicKey, publicKeyLength)
			.be32(static_cast<uint32_t>(idLength))
			.bytes(id, idLength);
	}
	// An empty body still counts as data, so the APDU goes out in its data-carrying case with
	// length 0.
	return run(handle, context,
		   withData(apdu(kInsDigestInit, 0, code), body.size() ? body.data() : kNoData,
			    body.size()),
		   nullptr);
}

COSRet SKFAPI_SKFApduLayer::digest(void *handle, void *context, uint32_t algorithm,
				   const unsigned char *input, size_t inputLength,
				   unsigned char *output, size_t *outputLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!input || !outputLength)
		return COS_ARGUMENTBAD;
	ret = checkHashAlg(algorithm);
	if (ret != COS_OK)
		return ret;
	size_t block = 0;
	ret = getAlgBlockLen(algorithm, &block);
	if (ret != COS_OK)
		return ret;
	Secret reply;
	// The whole reply is given out as the digest. Empty input still sends a zero-length data
	// field.
	ret = run(handle, context,
		  withData(apdu(kInsDigest), inputLength ? input : kNoData, inputLength), &reply);
	if (ret != COS_OK)
		return ret;
	return giveOut(reply.data(), reply.size(), output, outputLength);
}

COSRet SKFAPI_SKFApduLayer::digestUpdate(void *handle, void *context,
					 const unsigned char *input, size_t inputLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!input)
		return COS_ARGUMENTBAD;
	return run(handle, context,
		   withData(apdu(kInsDigestUpdate), inputLength ? input : kNoData, inputLength),
		   nullptr);
}

COSRet SKFAPI_SKFApduLayer::digestFinal(void *handle, void *context, uint32_t algorithm,
					const unsigned char *input, size_t inputLength,
					unsigned char *output, size_t *outputLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!outputLength)
		return COS_ARGUMENTBAD;
	ret = checkHashAlg(algorithm);
	if (ret != COS_OK)
		return ret;
	size_t block = 0;
	ret = getAlgBlockLen(algorithm, &block);
	if (ret != COS_OK)
		return ret;
	// Input is optional here; null or empty input both send a zero-length field.
	const bool hasInput = input && inputLength;
	Secret reply;
	ret = run(handle, context,
		  withData(apdu(kInsDigestFinal), hasInput ? input : kNoData,
			   hasInput ? inputLength : 0),
		  &reply);
	if (ret != COS_OK)
		return ret;
	return giveOut(reply.data(), reply.size(), output, outputLength);
}

/* ---- RSA ---- */

COSRet SKFAPI_SKFApduLayer::genExtRSAKey(void *handle, void *context, uint16_t bits,
					 _COSAPI_SKF_RSAPRIVATEKEYBLOB *key)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!key || bits == 0)
		return COS_ARGUMENTBAD;
	// Bit lengths above kRsaMaxBits are refused before anything is sent.
	if (bits > kRsaMaxBits)
		return COS_DATA_LEN_ERROR;
	Body body;
	body.be16(bits);
	Secret reply;
	// Le = 9*(bits/8)+4; for example, 1,024 bits gives 9*128+4 = 1,156 bytes.
	ret = run(handle, context,
		  withLe(withData(apdu(kInsGenExtRSAKey), body.data(), body.size()),
			 9 * (bits / 8) + 4),
		  &reply);
	if (ret != COS_OK)
		return ret;
	// The parser checks the reply against bits and fills the record.
	return SKFReplyParser::rsaKeyPair(reply.data(), reply.size(), bits, *key);
}

COSRet SKFAPI_SKFApduLayer::genRSAKeyPair(void *handle, void *context, uint16_t appId,
					  uint16_t containerId, uint16_t bits,
					  unsigned char *publicKey, size_t *length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!length || bits == 0)
		return COS_ARGUMENTBAD;
	Body body;
	body.be16(appId).be16(containerId).be16(bits);
	Secret reply;
	ret = run(handle, context,
		  withLe(withData(apdu(kInsGenRSAKeyPair), body.data(), body.size()), 0), &reply);
	if (ret != COS_OK)
		return ret;
	// The public key reply is given out unparsed.
	return giveOut(reply.data(), reply.size(), publicKey, length);
}

COSRet SKFAPI_SKFApduLayer::importRSAKeyPair(void *handle, void *context, uint16_t appId,
					     uint16_t containerId, uint32_t algorithm,
					     const unsigned char *wrappedKey, uint32_t wrappedLength,
					     uint32_t bits, const unsigned char *encryptedPair,
					     uint32_t encryptedLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// Each length has a 32-bit field, but each part must also fit one APDU data field.
	if (wrappedLength == 0 || bits == 0 || encryptedLength == 0 || !wrappedKey ||
	    !encryptedPair)
		return COS_ARGUMENTBAD;
	if (wrappedLength > kMaxField || encryptedLength > kMaxField)
		return COS_DATA_LEN_ERROR;
	Body body;
	body.be16(appId)
		.be16(containerId)
		.be32(algorithm)
		.be32(wrappedLength)
		.bytes(wrappedKey, wrappedLength)
		.be32(bits)
		.be32(encryptedLength)
		.bytes(encryptedPair, encryptedLength);
	return run(handle, context,
		   withData(apdu(kInsImportRSAKeyPair), body.data(), body.size()), nullptr);
}

COSRet SKFAPI_SKFApduLayer::RSASignData(void *handle, void *context, uint16_t appId,
					uint16_t containerId, unsigned char mode,
					uint32_t hashAlg, const unsigned char *data, size_t length,
					unsigned char *signature, size_t *signatureLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!signatureLength || !data)
		return COS_ARGUMENTBAD;
	unsigned char code = 0;
	if (!hashCode(hashAlg, code))
		return COS_ARGUMENTBAD;
	Body body;
	body.be16(appId).be16(containerId).bytes(data, length);
	Secret reply;
	// Mode 0 selects P1 1 and any other mode P1 2; the hash code goes in P2.
	ret = run(handle, context,
		  withData(apdu(kInsRSASignData, mode == 0 ? 1 : 2, code), body.data(),
			   body.size()),
		  &reply);
	if (ret != COS_OK)
		return ret;
	return giveOut(reply.data(), reply.size(), signature, signatureLength);
}

COSRet SKFAPI_SKFApduLayer::RSAVerify(void *handle, void *context, unsigned char mode,
				      uint32_t hashAlg, uint32_t bits,
				      const unsigned char *modulus, size_t modulusLength,
				      const unsigned char *data, size_t length,
				      const unsigned char *signature, size_t signatureLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// The signature must be exactly bits/8 bytes, which is 256 for 2,048 bits.
	if (!modulus || !data || !signature || signatureLength != bits / 8)
		return COS_ARGUMENTBAD;
	unsigned char code = 0;
	if (!hashCode(hashAlg, code))
		return COS_ARGUMENTBAD;
	if (over32(length) || signatureLength > 0xFFFF)
		return COS_DATA_LEN_ERROR;
	Body body;
	body.be32(bits)
		.bytes(modulus, modulusLength)
		.be32(static_cast<uint32_t>(length))
		.bytes(data, length)
		.be16(static_cast<uint32_t>(signatureLength))
		.bytes(signature, signatureLength);
	return run(handle, context,
		   withData(apdu(kInsRSAVerify, mode == 0 ? 1 : 2, code), body.data(), body.size()),
		   nullptr);
}

COSRet SKFAPI_SKFApduLayer::RSAExportSessionKey(void *handle, void *context, uint16_t appId,
						uint16_t containerId, uint32_t algorithm,
						uint32_t bits, const unsigned char *publicKey,
						size_t publicKeyLength, unsigned char *cipher,
						size_t *cipherLength, uint16_t *keyId)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!publicKey || !cipherLength || !keyId)
		return COS_ARGUMENTBAD;
	Body body;
	body.be16(appId).be16(containerId).be32(algorithm).be32(bits).bytes(publicKey,
									    publicKeyLength);
	Secret reply;
	ret = run(handle, context,
		  withData(apdu(kInsRSAExportSessionKey), body.data(), body.size()), &reply);
	if (ret != COS_OK)
		return ret;
	ret = keyIdFrom(reply, keyId);
	if (ret != COS_OK)
		return ret;
	// The reply is a 2-byte key id followed by the wrapped key. keyIdFrom has already ensured at
	// least 2 bytes, so the subtraction cannot wrap.
	return giveOut(reply.data() + 2, reply.size() - 2, cipher, cipherLength);
}

COSRet SKFAPI_SKFApduLayer::RSAExportSessionKeyEx(void *handle, void *context, uint16_t appId,
						  uint16_t containerId, uint16_t keyId,
						  uint32_t bits, const unsigned char *publicKey,
						  size_t publicKeyLength, unsigned char *cipher,
						  size_t *cipherLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!publicKey || !cipherLength)
		return COS_ARGUMENTBAD;
	// bits/8 goes out as Le, so it must not exceed kMaxField.
	if (bits / 8 > kMaxField)
		return COS_DATA_LEN_ERROR;
	Body body;
	body.be16(appId).be16(containerId).be16(keyId).be32(bits).bytes(publicKey, publicKeyLength);
	Secret reply;
	ret = run(handle, context,
		  withLe(withData(apdu(kInsRSAExportSessionKeyEx), body.data(), body.size()),
			 bits / 8),
		  &reply);
	if (ret != COS_OK)
		return ret;
	return giveOut(reply.data(), reply.size(), cipher, cipherLength);
}

COSRet SKFAPI_SKFApduLayer::extRSAPubKeyOperation(void *handle, void *context, uint32_t bits,
						  const unsigned char *modulus,
						  size_t modulusLength,
						  const unsigned char *input, size_t inputLength,
						  unsigned char *output, size_t *outputLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!input || !modulus || !outputLength)
		return COS_ARGUMENTBAD;
	if (over32(inputLength))
		return COS_DATA_LEN_ERROR;
	Body body;
	body.be32(bits)
		.bytes(modulus, modulusLength)
		.be32(static_cast<uint32_t>(inputLength))
		.bytes(input, inputLength);
	Secret reply;
	ret = run(handle, context,
		  withData(apdu(kInsExtRSAPubKeyOperation), body.data(), body.size()), &reply);
	if (ret != COS_OK)
		return ret;
	return giveOut(reply.data(), reply.size(), output, outputLength);
}

COSRet SKFAPI_SKFApduLayer::extRSAPriKeyOperation(void *handle, void *context,
						  _COSAPI_SKF_RSAPRIVATEKEYBLOB *key,
						  const unsigned char *input, size_t inputLength,
						  unsigned char *output, size_t *outputLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!key || !input || !outputLength)
		return COS_ARGUMENTBAD;
	/* The record holds at most 2,048 bits: a larger length would read past it. */
	if (key->bitLen > kRsaMaxBits || over32(inputLength))
		return COS_DATA_LEN_ERROR;
	// b is the modulus length in bytes and h is half of it. For 2,048 bits, b is 256 and h is 128,
	// so the body is 4+256+4+256+5*128+4 = 1,164 bytes before the input.
	const size_t b = key->bitLen / 8;
	const size_t h = key->bitLen / 16;
	Body body;
	// Each component is taken from the front of its array, and the public exponent is always 4
	// bytes.
	body.be32(key->bitLen)
		.bytes(key->modulus, b)
		.bytes(key->publicExponent, 4)
		.bytes(key->privateExponent, b)
		.bytes(key->prime1, h)
		.bytes(key->prime2, h)
		.bytes(key->prime1Exponent, h)
		.bytes(key->prime2Exponent, h)
		.bytes(key->coefficient, h)
		.be32(static_cast<uint32_t>(inputLength))
		.bytes(input, inputLength);
	Secret reply;
	ret = run(handle, context,
		  withData(apdu(kInsExtRSAPriKeyOperation), body.data(), body.size()), &reply);
	if (ret != COS_OK)
		return ret;
	return giveOut(reply.data(), reply.size(), output, outputLength);
}
