/*
 * Runs the tax disk's class-80 APDUs over a BaseAPIEx_LumoKV adapter that it stores but does not
 * own. Each public method first checks ready() and its arguments, then builds an Apdu for
 * exchange. exchange composes a CmdSet_UKey with P2 0, sends it under the adapter's own crypt
 * parameters, and maps any status word other than 9000 through RecvParser_SKF. dataCommand adds
 * copying into a caller buffer whose length is both input and output.
 */
#include "COSAPI/Disk/TaxAPI_TaxDisk.h"

#include <cstring>

#include <openssl/crypto.h>

#include "COSAPI/CommandChannel/CmdControlParam.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_Lumo.h"
#include "COSAPI/CommandChannel/RecvParser_SKF.h"
#include "COSAPI/CommandChannel/RecvParser_Velaro.h"
#include "COSAPI/Disk/LumoDiskWire.h"

using namespace cosapi::lumodisk;

namespace {

// The status word of a successful APDU.
constexpr uint16_t kStatusOk = 0x9000;

} /* namespace */

TaxAPI_TaxDisk::TaxAPI_TaxDisk(BaseAPIEx_LumoKV *transport)
	: transport_(transport), parser_(std::make_unique<RecvParser_Velaro>())
{
}

TaxAPI_TaxDisk::~TaxAPI_TaxDisk() = default;

// A missing transport is reported before a missing parser.
COSRet TaxAPI_TaxDisk::ready() const
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!parser_)
		return COS_RECVPARSER_INVALID;
	return COS_OK;
}

COSRet TaxAPI_TaxDisk::exchange(void *handle, void *context, const Apdu &apdu,
				Bytes &reply) const
{
	// A short APDU's Lc field holds at most 255 data bytes.
	if (apdu.lc > kTaxMaxData)
		return COS_ARGUMENTBAD;
	CmdSet_UKey request;
	COSRet ret;
	// Data sends a case-3 command with Lc. Otherwise hasLe adds an Le, and failing both only the
	// header is sent.
	if (apdu.lc)
		ret = request.compose(kTaxClass, apdu.ins, apdu.p1, 0x00, apdu.data, apdu.lc);
	else if (apdu.hasLe)
		ret = request.compose(kTaxClass, apdu.ins, apdu.p1, 0x00, apdu.le);
	else
		ret = request.compose(kTaxClass, apdu.ins, apdu.p1, 0x00);
	if (ret != COS_OK)
		return ret;
	CmdSet_UKey response;
	if ((ret = response.resetInData()) != COS_OK)
		return ret;
	ProtocalParam_Lumo param;
	CmdControlParam control;
	control.wait = 1;
	ret = transport_->sendCommand(static_cast<DevHandle *>(handle),
				      static_cast<const _cosDeviceContext *>(context),
				      transport_->getCryptParam(), &control, &param, &request,
				      &response);
	if (ret != COS_OK)
		return ret;
	// A failing status word leaves reply untouched.
	if (response.getStatusWord() != kStatusOk)
		return RecvParser_SKF::receiveData2COSRet(response.getStatusWord());
	const unsigned char *data = response.getResponseData();
	reply.assign(data, data + (data ? response.getResponseLength() : 0));
	return COS_OK;
}

COSRet TaxAPI_TaxDisk::dataCommand(void *handle, void *context, unsigned char ins,
				   unsigned char p1, const unsigned char *data, size_t length,
				   unsigned char *output, size_t *outputLength) const
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// Data may be null only when length is 0, and output and outputLength are always required.
	if (!output || !outputLength || (!data && length))
		return COS_ARGUMENTBAD;
	Bytes reply;
	// With no data, hasLe is set and le is 0. With data, no Le is sent.
	const Apdu apdu{ ins, p1, data, length, !length, 0 };
	ret = exchange(handle, context, apdu, reply);
	if (ret != COS_OK)
		return ret;
	/* The caller's length says how much room there is. */
	if (*outputLength < reply.size()) {
		*outputLength = reply.size();
		// For example, room for 16 bytes with a 32-byte reply sets *outputLength to 32 and leaves
		// output untouched. The exchange has already run, so retrying sends the command again.
		return COS_BUFFER_TOO_SMALL;
	}
	if (!reply.empty())
		std::memcpy(output, reply.data(), reply.size());
	*outputLength = reply.size();
	return COS_OK;
}

COSRet TaxAPI_TaxDisk::getChallenge(void *handle, void *context, unsigned char *challenge,
				    size_t length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// The length must be from 1 to 256 and is sent as Le.
	if (!challenge || !length || length > kTaxMaxChallenge)
		return COS_ARGUMENTBAD;
	Bytes reply;
	ret = exchange(handle, context, Apdu{ kTaxChallenge, 0x00, nullptr, 0, true, length }, reply);
	if (ret != COS_OK)
		return ret;
	// Reply bytes beyond length are dropped.
	if (reply.size() < length)
		return COS_RECEIVE_DATA_INVALID;
	std::memcpy(challenge, reply.data(), length);
	return COS_OK;
}

COSRet TaxAPI_TaxDisk::initKey(void *handle, void *context, unsigned char *key, size_t length)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// The key must be exactly 64 bytes.
	if (!key || length != kTaxKeyLength)
		return COS_ARGUMENTBAD;
	Bytes reply;
	return exchange(handle, context, Apdu{ kTaxInitKey, 0x00, key, length, false, 0 }, reply);
}

// Returns NOT_SUPPORTED without consulting ready().
COSRet TaxAPI_TaxDisk::importManagePubKey(void *, void *, const unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet TaxAPI_TaxDisk::readProtectPubKey(void *handle, void *context, unsigned char *key,
					 size_t *length)
{
	return dataCommand(handle, context, kTaxReadProtectKey, 0x00, nullptr, 0, key, length);
}

COSRet TaxAPI_TaxDisk::exportKeys(void *handle, void *context, unsigned char type,
				  unsigned char *keys, size_t *length)
{
	// A readiness error is reported ahead of the bad type. Types 0-3 go out as P1.
	if (type > kTaxMaxKeyType) {
		const COSRet ret = ready();
		return ret != COS_OK ? ret : COS_ARGUMENTBAD;
	}
	return dataCommand(handle, context, kTaxExportKeys, type, nullptr, 0, keys, length);
}

COSRet TaxAPI_TaxDisk::internalAuth(void *handle, void *context, const unsigned char *data,
				    size_t length, unsigned char *output, size_t *outputLength)
{
	return dataCommand(handle, context, kTaxInternalAuth, 0x00, data, length, output,
			   outputLength);
}

COSRet TaxAPI_TaxDisk::openDiskOnline(void *handle, void *context, const unsigned char *data,
				      size_t length, unsigned char *output, size_t *outputLength)
{
	return dataCommand(handle, context, kTaxOpenOnline, 0x00, data, length, output,
			   outputLength);
}

COSRet TaxAPI_TaxDisk::openDiskOffline(void *handle, void *context, const unsigned char *data,
				       size_t length, unsigned char *output,
				       size_t *outputLength)
{
	return dataCommand(handle, context, kTaxOpenOffline, 0x00, data, length, output,
			   outputLength);
}

COSRet TaxAPI_TaxDisk::externalAuth(void *handle, void *context, unsigned char type,
				    const unsigned char *, size_t, const unsigned char *data2,
				    size_t length2)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	// The first data pair is ignored. data2 may be null only when length2 is 0.
	if ((type != 0 && type != 3) || (!data2 && length2))
		return COS_ARGUMENTBAD;
	Bytes reply;
	// Type 0 uses AE and type 3 uses AF.
	const unsigned char ins = type == 0 ? kTaxExternalAuth0 : kTaxExternalAuth3;
	return exchange(handle, context, Apdu{ ins, 0x00, data2, length2, !length2, 0 }, reply);
}

COSRet TaxAPI_TaxDisk::getAuthState(void *handle, void *context, uint32_t type, uint32_t *state)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!state)
		return COS_ARGUMENTBAD;
	Bytes reply;
	ret = exchange(handle, context, Apdu{ kTaxAuthState, 0x00, nullptr, 0, true, 0 }, reply);
	if (ret != COS_OK)
		return ret;
	// The type is checked only after the exchange, so an out-of-range type still sends the query.
	// For example, type 2 needs a reply of at least 3 bytes.
	if (type >= kTaxAuthStates)
		return COS_ARGUMENTBAD;
	if (reply.size() <= type)
		return COS_RECEIVE_DATA_INVALID;
	*state = reply[type];
	return COS_OK;
}

COSRet TaxAPI_TaxDisk::clearAuthState(void *handle, void *context)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	Bytes reply;
	return exchange(handle, context, Apdu{ kTaxClearAuth, 0x00, nullptr, 0, true, 0 }, reply);
}

COSRet TaxAPI_TaxDisk::setWorkMode(void *handle, void *context, unsigned char mode)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	Bytes reply;
	// The mode goes out as a single data byte with no Le.
	return exchange(handle, context, Apdu{ kTaxSetMode, 0x00, &mode, 1, false, 0 }, reply);
}

COSRet TaxAPI_TaxDisk::getWorkMode(void *handle, void *context, unsigned char *mode)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	if (!mode)
		return COS_ARGUMENTBAD;
	Bytes reply;
	// Asks for one byte with Le 1. Only the first reply byte is used and an empty reply is
	// invalid.
	ret = exchange(handle, context, Apdu{ kTaxGetMode, 0x00, nullptr, 0, true, 1 }, reply);
	if (ret != COS_OK)
		return ret;
	if (reply.empty())
		return COS_RECEIVE_DATA_INVALID;
	*mode = reply[0];
	return COS_OK;
}
