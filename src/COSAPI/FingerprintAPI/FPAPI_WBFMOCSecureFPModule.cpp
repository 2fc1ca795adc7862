/*
 * Adds the SDCP message exchange to the WBF data-area module. Each SDCP call goes through sdcp as
 * one Start-timed command with its own code, then checks the reply length and copies fixed-size
 * fields into _COSAPI_* objects. Only connect_secure sets connected_, so it must succeed before
 * reconnect, enrolment and identification confirmation. set_cert_protect decides whether connect
 * replies are first unmasked by cert_protect_decrypt, whose key stream comes from the process-wide
 * protection seed.
 */
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCSecureFPModule.h"

#include <openssl/crypto.h>

#include <cstring>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/EnumValue.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/FingerprintAPI/SecureConnectionSettings.h"

namespace {

constexpr unsigned char kCmdConnect = 0xD1;
constexpr unsigned char kCmdReconnect = 0xD2;
constexpr unsigned char kCmdEnrollBegin = 0xD3;
constexpr unsigned char kCmdEnrollCommit = 0xD4;
constexpr unsigned char kCmdIdentifyConfirm = 0xD6;
constexpr unsigned char kCmdSecureList = 0xD7;

// SDCP nonces are 32 bytes, and the unmasking key is a 32-byte SHA-256 digest.
constexpr size_t kNonceSize = 32;
constexpr size_t kDigestSize = 32;
/* The module's fields after the certificate in a connect reply. */
constexpr size_t kConnectTail[] = { 65, 65, 32, 64, 64, 32 };

// These are the per-slot marks in the secure list reply; any other byte marks a slot that matches
// no type.
constexpr uint8_t kSecureFinger1 = 1;
constexpr uint8_t kSecureFinger2 = 2;

// An unknown type matches nothing, so none of its slots are ever listed.
bool matchesType(uint8_t mark, _COSAPI_SDCP_SecureFingerType type)
{
	switch (type) {
	case COSAPI_SDCP_FINGER_TYPE1: return mark == kSecureFinger1;
	case COSAPI_SDCP_FINGER_TYPE2: return mark == kSecureFinger2;
	case COSAPI_SDCP_FINGER_BOTH: return mark == kSecureFinger1 || mark == kSecureFinger2;
	}
	return false;
}

} /* namespace */

FPAPI_WBFMOCSecureFPModule::FPAPI_WBFMOCSecureFPModule(BaseAPIEx_WBFKey *transport)
	: FPAPI_WBFMOCDataFPModule(transport, false)
{
}

FPAPI_WBFMOCSecureFPModule::~FPAPI_WBFMOCSecureFPModule() = default;

// A zero length sends no data pointer, so an empty blob's pointer is never read.
COSRet FPAPI_WBFMOCSecureFPModule::sdcp(void *handle, void *context, unsigned char code,
					const unsigned char *data, size_t length,
					CmdSet_SModule &reply)
{
	/* Start: the caller's context (bounded when it has none). */
	return run(handle, context, Command::Start, code, length ? data : nullptr, length, reply);
}

// Sets the ready flag on the first call and returns COS_OK every time; connect_secure calls it
// before each handshake.
COSRet FPAPI_WBFMOCSecureFPModule::sdcp_bootloader_init()
{
	if (!bootloaderReady_)
		bootloaderReady_ = true;
	return COS_OK;
}

// The first block is XORed with SHA-256 of SHA-256 of the seed, and each later block with the
// digest of the previous key. With 70 bytes, bytes 0-31 and 32-63 are unmasked and the last 6 stay
// as they are; with 32 or fewer nothing changes. A hash failure stops the loop and returns
// CRYPTO_FAIL, leaving earlier blocks unmasked and later ones not. The key is wiped on every path
// past the first hash.
COSRet FPAPI_WBFMOCSecureFPModule::cert_protect_decrypt(unsigned char *data, size_t length)
{
	if (!data)
		return COS_ARGUMENTBAD;
	const std::vector<uint8_t> &seed = SecureConnectionSettings::instance().protectionSeed();
	unsigned char key[kDigestSize];
	size_t keyLength = sizeof(key);
	if (CommUtil_sha256(seed.data(), seed.size(), key, &keyLength) != 0)
		return COS_CRYPTO_FAIL;
	COSRet ret = COS_OK;
	for (size_t offset = 0; offset + kDigestSize < length; offset += kDigestSize) {
		unsigned char next[kDigestSize];
		size_t nextLength = sizeof(next);
		if (CommUtil_sha256(key, sizeof(key), next, &nextLength) != 0) {
			ret = COS_CRYPTO_FAIL;
			break;
		}
		std::memcpy(key, next, sizeof(key));
		for (size_t i = 0; i < kDigestSize; ++i)
			data[offset + i] ^= key[i];
	}
	OPENSSL_cleanse(key, sizeof(key));
	return ret;
}

// Sends nothing: the three sizes are the stored values, each kCertSize (3072) as initialised.
COSRet FPAPI_WBFMOCSecureFPModule::get_cert_sizes(void *, void *, uint64_t *size1,
						  uint64_t *size2, uint64_t *size3)
{
	if (!hasTransport())
		return COS_BASEAPI_INVALID;
	if (!size1 || !size2 || !size3)
		return COS_ARGUMENTBAD;
	*size1 = certSizes_[0];
	*size2 = certSizes_[1];
	*size3 = certSizes_[2];
	return COS_OK;
}

COSRet FPAPI_WBFMOCSecureFPModule::connect_secure(void *handle, void *context,
						  const _COSAPI_SDCP_Handshake_Host *host,
						  _COSAPI_SDCP_Handshake_Device **device)
{
	if (!hasTransport())
		return COS_BASEAPI_INVALID;
	if (!host || !device || !host->blob1 || !host->blob2)
		return COS_ARGUMENTBAD;
	COSRet ret = sdcp_bootloader_init();
	if (ret != COS_OK)
		return ret;

	// The request is blob1's bytes followed by blob2's; an empty blob adds nothing.
	std::vector<unsigned char> request;
	for (const _COSAPI_DATA_BLOB *blob : { host->blob1, host->blob2 })
		if (blob->size)
			request.insert(request.end(), blob->data, blob->data + blob->size);
	CmdSet_SModule reply;
	ret = sdcp(handle, context, kCmdConnect, request.data(), request.size(), reply);
	if (ret != COS_OK)
		return ret;

	std::vector<unsigned char> data(reply.getResponseData(),
					reply.getResponseData() + reply.getResponseLength());
	// Unmasking covers the whole reply before parsing, so the length bytes are read from unmasked
	// data.
	if (certProtect_) {
		ret = cert_protect_decrypt(data.data(), data.size());
		if (ret != COS_OK)
			return ret;
	}

	cosapi::ByteReader r(data.data(), data.size());
	uint8_t n = 0;
	uint16_t l = 0;
	const uint8_t *first = nullptr;
	const uint8_t *certificate = nullptr;
	const uint8_t *tail[6] = {};
	// The layout is one length byte n, then n bytes, a big-endian 16-bit length l, l certificate
	// bytes, and six fields of 65, 65, 32, 64, 64 and 32 bytes. With n = 32 and l = 800 the reply
	// needs at least 1 + 32 + 2 + 800 + 322 = 1157 bytes. Bytes after the last field are not read.
	if (!r.u8(n) || !r.view(n, first) || !r.be16(l) || !r.view(l, certificate))
		return COS_RECEIVE_DATA_INVALID;
	for (size_t i = 0; i < 6; ++i)
		if (!r.view(kConnectTail[i], tail[i]))
			return COS_RECEIVE_DATA_INVALID;

	// The two CA certificates come from the process-wide settings and go into the device record
	// along with the module's fields.
	const SecureConnectionSettings &settings = SecureConnectionSettings::instance();
	ret = COSAPI_SDCP_Handshake_Device_New(
		first, n, certificate, l, settings.ca1Certificate().data(),
		settings.ca1Certificate().size(), settings.ca2Certificate().data(),
		settings.ca2Certificate().size(), tail[0], kConnectTail[0], tail[1], kConnectTail[1],
		tail[2], kConnectTail[2], tail[3], kConnectTail[3], tail[4], kConnectTail[4], tail[5],
		kConnectTail[5], device);
	// Only a successful record sets connected_; a failure leaves it as it was.
	if (ret == COS_OK)
		connected_ = true;
	return ret;
}

COSRet FPAPI_WBFMOCSecureFPModule::reconnect_secure(void *handle, void *context,
						    const _COSAPI_SDCP_Reconnect_Host *host,
						    _COSAPI_SDCP_Reconnect_Device **device)
{
	if (!hasTransport())
		return COS_BASEAPI_INVALID;
	if (!host || !device || !host->blob1)
		return COS_ARGUMENTBAD;
	if (!connected_)
		return COS_DEV_STATE_INVALID;
	CmdSet_SModule reply;
	COSRet ret = sdcp(handle, context, kCmdReconnect, host->blob1->data, host->blob1->size,
			  reply);
	if (ret != COS_OK)
		return ret;
	// Only the first 32 reply bytes become the device's nonce.
	if (reply.getResponseLength() < kNonceSize)
		return COS_RECEIVE_DATA_INVALID;
	return COSAPI_SDCP_Reconnect_Device_New(reply.getResponseData(), kNonceSize, device);
}

COSRet FPAPI_WBFMOCSecureFPModule::enroll_begin(void *handle, void *context,
						_COSAPI_DATA_BLOB **nonce)
{
	// Once nonce is known to be non-null, every failure goes through fail, which frees whatever
	// blob *nonce holds.
	auto fail = [nonce](COSRet code) {
		if (nonce)
			COSAPI_DataBlob_Free(nonce);
		return code;
	};
	if (!hasTransport())
		return fail(COS_BASEAPI_INVALID);
	if (!nonce)
		return COS_ARGUMENTBAD;
	if (!connected_)
		return fail(COS_DEV_STATE_INVALID);
	// Any blob left in *nonce from an earlier call is released before a fresh one is made.
	COSAPI_DataBlob_Free(nonce);
	COSRet ret = COSAPI_DataBlob_New(nonce);
	if (ret != COS_OK)
		return fail(ret);
	CmdSet_SModule reply;
	ret = sdcp(handle, context, kCmdEnrollBegin, nullptr, 0, reply);
	if (ret != COS_OK)
		return fail(ret);
	// A reply shorter than 32 bytes is rejected; a longer one yields its first 32 bytes.
	if (reply.getResponseLength() < kNonceSize)
		return fail(COS_RECEIVE_DATA_INVALID);
	ret = COSAPI_DataBlob_Set(*nonce, reply.getResponseData(), kNonceSize);
	return ret == COS_OK ? COS_OK : fail(ret);
}

COSRet FPAPI_WBFMOCSecureFPModule::enroll_commit(void *handle, void *context,
						 const _COSAPI_DATA_BLOB *id)
{
	if (!hasTransport())
		return COS_BASEAPI_INVALID;
	if (!id)
		return COS_ARGUMENTBAD;
	if (!connected_)
		return COS_DEV_STATE_INVALID;
	CmdSet_SModule reply;
	return sdcp(handle, context, kCmdEnrollCommit, id->data, id->size, reply);
}

// Sends nothing and keeps no state.
COSRet FPAPI_WBFMOCSecureFPModule::enroll_discard(void *, void *)
{
	return COS_OK;
}

COSRet FPAPI_WBFMOCSecureFPModule::identify_confirm(void *handle, void *context,
						    const _COSAPI_DATA_BLOB *nonce,
						    _COSAPI_DATA_BLOB **first,
						    _COSAPI_DATA_BLOB **second)
{
	if (!hasTransport())
		return COS_BASEAPI_INVALID;
	if (!nonce || !first || !second)
		return COS_ARGUMENTBAD;
	if (!connected_)
		return COS_DEV_STATE_INVALID;
	CmdSet_SModule reply;
	COSRet ret = sdcp(handle, context, kCmdIdentifyConfirm, nonce->data, nonce->size, reply);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader r(reply.getResponseData(), reply.getResponseLength());
	const uint8_t *a = nullptr;
	const uint8_t *b = nullptr;
	// The reply needs at least 64 bytes: the first 32 go to *first and the next 32 to *second.
	if (!r.view(kNonceSize, a) || !r.view(kNonceSize, b))
		return COS_RECEIVE_DATA_INVALID;
	for (auto out : { std::make_pair(first, a), std::make_pair(second, b) }) {
		ret = COSAPI_DataBlob_New(out.first);
		if (ret == COS_OK)
			ret = COSAPI_DataBlob_Set(*out.first, out.second, kNonceSize);
		// A failure on the second blob returns with *first already set.
		if (ret != COS_OK)
			return ret;
	}
	return COS_OK;
}

COSRet FPAPI_WBFMOCSecureFPModule::get_secure_fp_list(void *handle, void *context,
						      _COSAPI_SDCP_SecureFingerType type,
						      _COSAPI_FPRecord *records, size_t *count)
{
	// The range is checked on the raw value so that an out-of-range cast enum is caught before
	// matchesType.
	const auto raw = cosapi::rawEnum(type);
	if (!count || raw < COSAPI_SDCP_FINGER_TYPE1 || raw > COSAPI_SDCP_FINGER_BOTH)
		return COS_BASEAPI_INVALID;
	if (!hasTransport())
		return COS_BASEAPI_INVALID;
	// Whether data records are wanted is read from the caller's first record before the command
	// runs.
	const bool wantData = records && records[0].kind == COSAPI_FPDATA_DATA;
	CmdSet_SModule reply;
	COSRet ret = sdcp(handle, context, kCmdSecureList, nullptr, 0, reply);
	if (ret != COS_OK)
		return ret;

	cosapi::ByteReader marks(reply.getResponseData(), reply.getResponseLength());
	std::vector<uint64_t> slots;
	// Each reply byte is one slot's mark, numbered from 0 by position. Marks 0, 1, 2, 1 give slots
	// 1 and 3 for type 1, and slots 1, 2 and 3 for both types.
	for (uint64_t slot = 0; !marks.atEnd(); ++slot) {
		uint8_t mark = 0;
		marks.u8(mark);
		if (matchesType(mark, type))
			slots.push_back(slot);
	}
	// A null records array is a size query: only the match count is reported.
	if (!records) {
		*count = slots.size();
		return COS_OK;
	}
	// The needed count is written back in both outcomes, so the caller can resize and retry.
	if (*count < slots.size()) {
		*count = slots.size();
		return COS_BUFFER_TOO_SMALL;
	}
	*count = slots.size();
	if (slots.empty())
		return COS_OK;
	if (!wantData) {
		for (size_t i = 0; i < slots.size(); ++i) {
			ret = COSAPI_InitFPRecord_Index(&records[i], slots[i]);
			if (ret != COS_OK)
				return ret;
		}
		return COS_OK;
	}
	// Data records are filled from the UUID records read for the matched slots, one per stored
	// entry, in the order they are returned.
	std::vector<_UUIDRecord> stored;
	ret = readUUIDRecords(handle, context, slots, stored);
	for (size_t i = 0; ret == COS_OK && i < stored.size(); ++i)
		ret = uuid2FPRecord(stored[i].slot, stored[i].uuid, stored[i].length, &records[i]);
	return ret;
}

// Takes effect on the next connect_secure; no command is sent.
COSRet FPAPI_WBFMOCSecureFPModule::set_cert_protect(void *, void *, bool protect)
{
	certProtect_ = protect;
	return COS_OK;
}
