/*
 * Holds what every SKF key class shares above its transport. Commands flow through run: ready()
 * checks the transport, and the Apdu built by apdu, withData and withLe is composed into a set
 * from newApduSet. The subclass's exchange or exchangeInCall sends it, and the status word is
 * mapped before any reply data is copied into Secret storage. Secured commands sit on top:
 * runSecured encrypts with encryptCmd, serializes the APDU and appends the MAC from doCmdMAC,
 * which draws its challenge through genRandom and run. Output to callers follows giveOut's
 * null-for-length rule.
 */
#include "COSAPI/SKF/SKFAPIBase.h"

#include <cstring>
#include <new>

#include <openssl/crypto.h>

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CmdSetApdu.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/RecvParser_SKF.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/SKF/SKFWire.h"

// These records are copied byte for byte to or from the wire, so their sizes are pinned. A padded
// or resized struct then fails the build instead of the exchange.
static_assert(sizeof(_COSAPI_SKF_PinInfo) == 3, "PIN information is 3 bytes");
static_assert(sizeof(_COSAPI_SKF_FileAttr) == 44, "file attributes are 44 bytes");
static_assert(sizeof(_COSAPI_SKF_FileInfo) == 12, "file information is 12 bytes");
static_assert(sizeof(_COSAPI_SKF_ContainerInfo) == 11, "container information is 11 bytes");
static_assert(sizeof(_COSAPI_SKF_RSAPRIVATEKEYBLOB) == 1164, "RSA key record is 1,164 bytes");
static_assert(sizeof(Struct_cosAPPLICATIONINFO) == 80, "application record is 80 bytes");
// getDevInfo copies kDevInfoLength reply bytes straight into this record, so the record must be at
// least that large.
static_assert(sizeof(_COSAPI_SKF_DevInfo) >= skf::kDevInfoLength, "device information record");

using namespace skf;

SKFAPIBase::SKFAPIBase() : marker_(new unsigned char(0))
{
}

SKFAPIBase::~SKFAPIBase() = default;

SKFAPIBase::CallFraming::~CallFraming() = default;

// The transport is tested before the marker, so an object lacking both reports
// COS_BASEAPI_INVALID.
COSRet SKFAPIBase::ready() const
{
	if (!hasTransport())
		return COS_BASEAPI_INVALID;
	if (!marker_)
		return COS_RECVPARSER_INVALID;
	return COS_OK;
}

/* ---- checks and size queries ---- */

COSRet SKFAPIBase::checkSignType(unsigned char type)
{
	// Only sign types 1 and 2 pass. eccSignData relies on this when it decides whether an id is
	// sent for mode 1.
	return type == 1 || type == 2 ? COS_OK : COS_ARGUMENTBAD;
}

namespace {

/* The PIN-type and padding-type checks share this body. */
COSRet zeroOrOne(unsigned char type)
{
	return type == 0 || type == 1 ? COS_OK : COS_ARGUMENTBAD;
}

} /* namespace */

COSRet SKFAPIBase::checkPinType(unsigned char type)
{
	return zeroOrOne(type);
}

COSRet SKFAPIBase::checkPaddingType(unsigned char type)
{
	return zeroOrOne(type);
}

COSRet SKFAPIBase::checkHashAlg(uint32_t algorithm)
{
	return algorithm == kHashSM3 || algorithm == kHashSHA1 || algorithm == kHashSHA256
		       ? COS_OK
		       : COS_ARGUMENTBAD;
}

// Hash identifiers report their digest length: 32 for SM3 and SHA-256, 20 for SHA-1. Any symmetric
// algorithm reports 16. encryptCmd and doCmdMAC take their block size from here.
COSRet SKFAPIBase::getAlgBlockLen(uint32_t algorithm, size_t *length)
{
	if (!length)
		return COS_ARGUMENTBAD;
	switch (algorithm) {
	case kHashSM3:
	case kHashSHA256:
		*length = 32;
		return COS_OK;
	case kHashSHA1:
		*length = 20;
		return COS_OK;
	default:
		if (isSymmetricAlg(algorithm)) {
			*length = 16;
			return COS_OK;
		}
		return COS_ARGUMENTBAD;
	}
}

// A null length or a non-symmetric algorithm gives COS_ARGUMENTBAD. Every symmetric algorithm
// reports the same 16-byte key.
COSRet SKFAPIBase::getAlgKeyLen(uint32_t algorithm, size_t *length)
{
	if (!length || !isSymmetricAlg(algorithm))
		return COS_ARGUMENTBAD;
	*length = 16;
	return COS_OK;
}

/* ---- host-side command encryption ---- */

COSRet SKFAPIBase::encryptCmd(void *, void *, uint32_t algorithm, const unsigned char *key,
			      size_t keyLength, const unsigned char *iv, size_t ivLength,
			      const unsigned char *input, size_t inputLength, unsigned char *output,
			      size_t *outputLength, bool raw)
{
	// Works in two passes: with null output only the padded length is reported, so a caller such
	// as runSecured can size its buffer and then call again.
	if (!outputLength || (inputLength && !input))
		return COS_ARGUMENTBAD;
	if (inputLength > kMaxField)
		return COS_DATA_LEN_ERROR;
	size_t n = inputLength;
	if (!raw) {
		size_t block = 0;
		const COSRet ret = getAlgBlockLen(algorithm, &block);
		if (ret != COS_OK)
			return ret;
		if (block == 0)
			return COS_ARGUMENTBAD;
		// Framed input is two length bytes, the data, a 0x80 byte, then zeros up to a whole block.
		// With block 16, 13 bytes give (15/16+1)*16 = 16. With 14 bytes the frame needs 17, so
		// (16/16+1)*16 = 32.
		n = block * ((inputLength + 2) / block + 1);
	}
	if (!output) {
		*outputLength = n;
		return COS_OK;
	}
	// Unlike giveOut, a short buffer gets the needed length written back.
	if (*outputLength < n) {
		*outputLength = n;
		return COS_BUFFER_TOO_SMALL;
	}
	/* The cipher reads a whole key (and IV): shorter ones are refused. */
	if (!key || keyLength < kSm4KeyLength || (iv && ivLength < kSm4KeyLength))
		return COS_ARGUMENTBAD;

	Secret plain(n, 0);
	if (raw) {
		if (n)
			std::memcpy(plain.data(), input, n);
	} else {
		// The length prefix is little-endian, low byte first, unlike the big-endian APDU bodies.
		plain[0] = static_cast<unsigned char>(inputLength & 0xFF);
		plain[1] = static_cast<unsigned char>((inputLength >> 8) & 0xFF);
		if (inputLength)
			std::memcpy(plain.data() + 2, input, inputLength);
		// The marker follows the data directly; the rest of plain stays zero from its
		// construction.
		plain[2 + inputLength] = 0x80;
	}

	// written starts at the caller's capacity and receives the cipher's real output length.
	size_t written = *outputLength;
	CommUtilRet ret;
	switch (algorithm) {
	case kSM4_ECB:
		ret = CommUtil_sm4_ecb(key, plain.data(), n, output, &written, 0, 1);
		break;
	case kSM4_CBC:
		ret = CommUtil_sm4_cbc(key, iv, plain.data(), n, output, &written, 0, 1);
		break;
	case kSM4_CFB:
		ret = CommUtil_sm4_cfb(key, iv, plain.data(), n, output, &written, 0, 1);
		break;
	case kSM4_OFB:
		ret = CommUtil_sm4_ofb(key, iv, plain.data(), n, output, &written, 0, 1);
		break;
	default:
		return COS_NOT_SUPPORTED;
	}
	if (ret != 0)
		return COSCommon_CommUtilRetConvert(ret);
	*outputLength = written;
	return COS_OK;
}

/* ---- secure-messaging MAC ---- */

COSRet SKFAPIBase::doCmdMAC(void *handle, void *context, uint32_t algorithm,
			    const unsigned char *key, size_t keyLength,
			    const unsigned char *command, size_t commandLength, unsigned char *mac,
			    size_t *macLength)
{
	// Works in two passes like encryptCmd. With a null mac it returns kMacLength before any
	// challenge is drawn, so only the filling call costs an exchange with the key.
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	size_t block = 0;
	ret = getAlgBlockLen(algorithm, &block);
	if (ret != COS_OK)
		return ret;
	// The MAC is cut from one cipher block, so a block shorter than 4 bytes could not supply it.
	if (block < kMacLength || !macLength)
		return COS_ARGUMENTBAD;
	if (!mac) {
		*macLength = kMacLength;
		return COS_OK;
	}
	if (*macLength < kMacLength) {
		*macLength = kMacLength;
		return COS_BUFFER_TOO_SMALL;
	}
	if (!key || keyLength < kSm4KeyLength || !command)
		return COS_ARGUMENTBAD;

	/* The serialized command: CLA INS P1 P2 00 Lc-high Lc-low data [Le]. */
	cosapi::ByteReader reader(command, commandLength);
	const uint8_t *head = nullptr;
	uint8_t marker = 0;
	uint16_t lc = 0;
	const uint8_t *data = nullptr;
	// The command must hold at least its 4 header bytes, the marker byte, a 16-bit Lc and Lc data
	// bytes. Trailing bytes such as Le are left unread.
	if (!reader.view(4, head) || !reader.u8(marker) || !reader.be16(lc) || !reader.view(lc, data))
		return COS_ARGUMENTBAD;
	// The MAC will lengthen the data field by 4 bytes, and the result must still fit one data
	// field.
	if (lc > kMaxField - kMacLength)
		return COS_DATA_LEN_ERROR;

	unsigned char challenge[kChallengeLength];
	// The key's fresh challenge becomes the first 8 bytes of the IV. The challenge is drawn before
	// the SM4 family check below, so a non-SM4 algorithm still costs one exchange.
	ret = genRandom(handle, context, challenge, sizeof(challenge));
	if (ret != COS_OK)
		return ret;
	if (!(algorithm & kAlgFamilySM4))
		return COS_NOT_SUPPORTED;

	Secret iv(block, 0);
	std::memcpy(iv.data(), challenge, sizeof(challenge));
	// d leaves at least one byte past the whole command. For example, commandLength 17 (7 header
	// bytes and 10 data bytes) with block 16 gives (17/16+1)*16 = 32, room for 7 + 10 + the 0x80
	// byte.
	const size_t d = block * (commandLength / block + 1);
	Secret input(d, 0);
	// The MAC covers the header as it will be sent: bit 0x04 is set in the class byte and Lc is
	// raised by the 4 MAC bytes.
	input[0] = static_cast<unsigned char>(head[0] | 0x04);
	input[1] = head[1];
	input[2] = head[2];
	input[3] = head[3];
	input[4] = marker;
	const size_t grown = size_t(lc) + kMacLength;
	input[5] = static_cast<unsigned char>(grown >> 8);
	input[6] = static_cast<unsigned char>(grown);
	if (lc)
		std::memcpy(input.data() + 7, data, lc);
	// A single 0x80 byte follows the data; zeros fill the rest of the last block.
	input[7 + lc] = 0x80;

	Secret cipher(d, 0);
	size_t written = cipher.size();
	const CommUtilRet c = CommUtil_sm4_cbc(key, iv.data(), input.data(), d, cipher.data(),
					       &written, 0, 1);
	if (c != 0)
		return COSCommon_CommUtilRetConvert(c);
	if (written < block)
		return COS_CRYPTO_FAIL;
	// The MAC is the first 4 bytes of the last CBC block.
	std::memcpy(mac, cipher.data() + written - block, kMacLength);
	*macLength = kMacLength;
	return COS_OK;
}

/* ---- APDU runs ---- */

SKFAPIBase::Apdu SKFAPIBase::apdu(unsigned char ins, unsigned char p1, unsigned char p2)
{
	Apdu a;
	a.ins = ins;
	a.p1 = p1;
	a.p2 = p2;
	return a;
}

SKFAPIBase::Apdu SKFAPIBase::withData(Apdu a, const unsigned char *data, size_t lc)
{
	a.data = data;
	a.lc = lc;
	a.hasData = true;
	return a;
}

SKFAPIBase::Apdu SKFAPIBase::withLe(Apdu a, size_t le)
{
	a.hasLe = true;
	a.le = le;
	return a;
}

// Every command of the family ends here. The steps run in this order: ready check, length limits,
// composition into a fresh set, exchange, status-word mapping. Reply data is copied only once the
// status maps to COS_OK.
COSRet SKFAPIBase::run(void *handle, void *context, const Apdu &a, Secret *replyData,
			const CallFraming *call)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// A data field over 65,535 bytes or an Le over 65,536 is refused before any set is built.
	if ((a.hasData && a.lc > kMaxField) || (a.hasLe && a.le > kMaxField + 1))
		return COS_DATA_LEN_ERROR;
	if (a.hasData && a.lc && !a.data)
		return COS_ARGUMENTBAD;
	std::unique_ptr<CmdSetApdu> request = newApduSet();
	std::unique_ptr<CmdSetApdu> reply = newApduSet();
	if (!request || !reply)
		return COS_HOST_MEMORY;
	/* Lengths are carried in 16 bits: Le 65,536 goes out as 00 00. */
	const size_t le = a.le & 0xFFFF;
	// The four compose overloads cover the four APDU cases: neither data nor Le, Le only, data
	// only, or both.
	if (a.hasData && a.hasLe)
		ret = request->compose(a.cla, a.ins, a.p1, a.p2, a.data, a.lc, le);
	else if (a.hasData)
		ret = request->compose(a.cla, a.ins, a.p1, a.p2, a.data, a.lc);
	else if (a.hasLe)
		ret = request->compose(a.cla, a.ins, a.p1, a.p2, le);
	else
		ret = request->compose(a.cla, a.ins, a.p1, a.p2);
	if (ret != COS_OK)
		return ret;
	// Only a reply expected to carry data is readied for it. Status-only runs leave the reply set
	// as created.
	if (replyData) {
		ret = reply->resetInData();
		if (ret != COS_OK)
			return ret;
	}
	// A call opened by openCall is routed through exchangeInCall, so every APDU of that call
	// shares its framing. Without a call, each APDU is framed on its own.
	ret = call ? exchangeInCall(handle, context, *call, *request, *reply)
		   : exchange(handle, context, *request, *reply);
	if (ret != COS_OK)
		return ret;
	ret = RecvParser_SKF::receiveData2COSRet(reply->getStatusWord());
	if (ret != COS_OK)
		return ret;
	if (replyData) {
		const size_t n = reply->getResponseLength();
		// A reported length beyond the set's capacity, or a nonzero length with no data pointer,
		// is treated as a bad reply instead of being copied.
		if (n > CmdSet::kResponseCapacity || (n && !reply->getResponseData()))
			return COS_RECEIVE_DATA_INVALID;
		replyData->assign(reply->getResponseData(), reply->getResponseData() + n);
	}
	return COS_OK;
}

// Only the class byte, header and data field are serialized, never Le; runSecured, which uses
// this, builds APDUs without Le. The size is queried with a null buffer first, then the buffer is
// filled.
COSRet SKFAPIBase::serialize(const Apdu &a, Secret &out) const
{
	std::unique_ptr<CmdSetApdu> set = newApduSet();
	if (!set)
		return COS_HOST_MEMORY;
	COSRet ret = a.hasData ? set->compose(a.cla, a.ins, a.p1, a.p2, a.data, a.lc)
			       : set->compose(a.cla, a.ins, a.p1, a.p2);
	if (ret != COS_OK)
		return ret;
	size_t length = 0;
	ret = set->serialize(nullptr, &length);
	if (ret != COS_OK)
		return ret;
	out.assign(length, 0);
	return set->serialize(out.data(), &length);
}

COSRet SKFAPIBase::runSecured(void *handle, void *context, unsigned char ins, unsigned char p1,
			      unsigned char p2, const unsigned char *prefix, size_t prefixLength,
			      uint32_t encAlg, uint32_t macAlg, const unsigned char *key,
			      const unsigned char *payload, size_t payloadLength, bool raw)
{
	// encryptCmd runs twice. The first pass gets the cipher length, so the body can be sized as
	// prefix + cipher + 4 MAC bytes. The second pass encrypts straight into the body after the
	// prefix.
	size_t cipherLength = 0;
	COSRet ret = encryptCmd(handle, context, encAlg, key, kSm4KeyLength, nullptr, 0, payload,
				payloadLength, nullptr, &cipherLength, raw);
	if (ret != COS_OK)
		return ret;
	// The whole body, MAC included, must fit one data field.
	if (prefixLength + cipherLength + kMacLength > kMaxField)
		return COS_DATA_LEN_ERROR;
	Secret body(prefixLength + cipherLength + kMacLength, 0);
	if (prefixLength)
		std::memcpy(body.data(), prefix, prefixLength);
	ret = encryptCmd(handle, context, encAlg, key, kSm4KeyLength, nullptr, 0, payload,
			 payloadLength, body.data() + prefixLength, &cipherLength, raw);
	if (ret != COS_OK)
		return ret;
	const size_t bodyLength = prefixLength + cipherLength;

	// The MAC is computed over the APDU as it stands, with CLA kClaSecured and only prefix and
	// cipher as data. doCmdMAC itself adds the 4 MAC bytes to the Lc it authenticates.
	Apdu secured = withData(apdu(ins, p1, p2), body.data(), bodyLength);
	secured.cla = kClaSecured;
	Secret serialized;
	ret = serialize(secured, serialized);
	if (ret != COS_OK)
		return ret;
	size_t macLength = 0;
	ret = doCmdMAC(handle, context, macAlg, key, kSm4KeyLength, serialized.data(),
		       serialized.size(), nullptr, &macLength);
	if (ret != COS_OK)
		return ret;
	// A MAC of any other length would not exactly fill the 4 bytes reserved after the body.
	if (macLength != kMacLength)
		return COS_CRYPTO_FAIL;
	ret = doCmdMAC(handle, context, macAlg, key, kSm4KeyLength, serialized.data(),
		       serialized.size(), body.data() + bodyLength, &macLength);
	if (ret != COS_OK)
		return ret;
	// Lc now covers the appended MAC, matching the Lc that doCmdMAC authenticated.
	secured.lc = bodyLength + kMacLength;
	return run(handle, context, secured, nullptr);
}

// A length of 0 with non-null out copies nothing and writes 0 back.
COSRet SKFAPIBase::giveOut(const unsigned char *data, size_t length, unsigned char *out,
			   size_t *outLength)
{
	if (!outLength)
		return COS_ARGUMENTBAD;
	if (!out) {
		*outLength = length;
		return COS_OK;
	}
	if (*outLength < length)
		return COS_BUFFER_TOO_SMALL;
	if (length)
		std::memcpy(out, data, length);
	*outLength = length;
	return COS_OK;
}

COSRet SKFAPIBase::pinKey(const unsigned char *pin, size_t length, unsigned char key[16])
{
	if (!pin || !key)
		return COS_ARGUMENTBAD;
	// PINs longer than the 16-byte block are refused, not truncated.
	if (length > kPinBlock)
		return COS_DATA_LEN_ERROR;
	unsigned char block[kPinBlock] = {};
	if (length)
		std::memcpy(block, pin, length);
	unsigned char digest[20];
	size_t digestLength = sizeof(digest);
	const CommUtilRet ret = CommUtil_sha1(block, sizeof(block), digest, &digestLength);
	// The padded PIN is wiped right after hashing, and the digest is wiped on both the failure and
	// success paths.
	OPENSSL_cleanse(block, sizeof(block));
	if (ret != 0) {
		OPENSSL_cleanse(digest, sizeof(digest));
		return COSCommon_CommUtilRetConvert(ret);
	}
	// Only the first 16 of SHA-1's 20 digest bytes become the key.
	std::memcpy(key, digest, kPinBlock);
	OPENSSL_cleanse(digest, sizeof(digest));
	return COS_OK;
}

COSRet SKFAPIBase::genRandom(void *handle, void *context, unsigned char *output, size_t length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!output || length == 0)
		return COS_ARGUMENTBAD;
	if (length > kMaxField)
		return COS_DATA_LEN_ERROR;
	Secret reply;
	ret = run(handle, context, withLe(apdu(kInsGenRandom), length), &reply);
	if (ret != COS_OK)
		return ret;
	// A longer reply is accepted; only its first length bytes are kept.
	if (reply.size() < length)
		return COS_RECEIVE_DATA_INVALID;
	std::memcpy(output, reply.data(), length);
	return COS_OK;
}

/* ---- raw pass-through ---- */

COSRet SKFAPIBase::exchangeRaw(void *handle, void *context, const CmdSet &request, CmdSet &reply)
{
	// By default the raw pass-through uses the same exchange, and so the same channel, as ordinary
	// APDUs.
	return exchange(handle, context, request, reply);
}

COSRet SKFAPIBase::openCall(std::unique_ptr<CallFraming> &call)
{
	// Leaves call null, so run takes exchange for every chunk, and each one is framed on its own.
	call.reset();
	return COS_OK;
}

COSRet SKFAPIBase::exchangeInCall(void *handle, void *context, const CallFraming &,
				  const CmdSet &request, CmdSet &reply)
{
	return exchange(handle, context, request, reply);
}

COSRet SKFAPIBase::sendCommand(void *handle, void *context, const unsigned char *request,
			       size_t length, unsigned char *reply, size_t *replyLength)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!request || !replyLength)
		return COS_ARGUMENTBAD;
	// The request goes out as an unparsed byte stream: no APDU is composed, and no status word is
	// mapped to a COSRet.
	CmdSet_BinStream out;
	CmdSet_BinStream in;
	ret = out.compose(request, length);
	if (ret != COS_OK)
		return ret;
	ret = in.resetInData();
	if (ret != COS_OK)
		return ret;
	ret = exchangeRaw(handle, context, out, in);
	if (ret != COS_OK)
		return ret;
	const size_t n = in.getResponseLength();
	if (n > CmdSet::kResponseCapacity || (n && !in.getResponseData()))
		return COS_RECEIVE_DATA_INVALID;
	return giveOut(in.getResponseData(), n, reply, replyLength);
}
