/*
 * Drives a fingerprint sensor behind a USB-to-SPI bridge with one-byte bridge commands. Reset and
 * chip-select level changes are write-only. SPI write, SPI read and the interrupt-level read go
 * through exchange, which writes the request, clears and reads the reply, and maps the bridge's
 * status byte. Each phase builds a fresh framing record and passes no crypt parameter.
 */
#include "COSAPI/DeviceAPI/SPIAPI_WBFFPModule.h"

#include <cstring>

#include "COSAPI/CommandChannel/BaseAPIEx_USBMockSPI.h"
#include "COSAPI/CommandChannel/CmdSet_Simplest.h"
#include "COSAPI/CommandChannel/ProtocalParam_USBMockSPI.h"
#include "COSAPI/CommandChannel/RecvParser_Simplest.h"
#include "COSAPI/DeviceAPI/MockSPIBridgeWire.h"

namespace wire = cosapi::mockspiwire;

namespace {

DevHandle *device(void *handle)
{
	return static_cast<DevHandle *>(handle);
}

const _cosDeviceContext *deviceContext(void *context)
{
	return static_cast<const _cosDeviceContext *>(context);
}

} /* namespace */

SPIAPI_WBFFPModule::SPIAPI_WBFFPModule(BaseAPIEx_USBMockSPI *transport) : transport_(transport)
{
}

SPIAPI_WBFFPModule::~SPIAPI_WBFFPModule() = default;

// Only the write phase runs; no reply is read, so the result reflects the send alone.
COSRet SPIAPI_WBFFPModule::writeOnly(void *handle, void *context, const CmdSet_Simplest &request)
{
	ProtocalParam_USBMockSPI param;
	return transport_->sendOutput(device(handle), deviceContext(context), nullptr, nullptr,
				      &param, &request);
}

COSRet SPIAPI_WBFFPModule::exchange(void *handle, void *context, const CmdSet_Simplest &request,
				    CmdSet_Simplest &reply)
{
	COSRet ret = writeOnly(handle, context, request);
	if (ret != COS_OK)
		return ret;
	// The reply is cleared only after the write succeeded, so a failed write leaves it untouched.
	if ((ret = reply.resetInData()) != COS_OK)
		return ret;
	ProtocalParam_USBMockSPI param;
	ret = transport_->sendInput(device(handle), deviceContext(context), nullptr, nullptr,
				    &param, &reply);
	if (ret != COS_OK)
		return ret;
	// The status byte decides the result; any reply data stays in reply for the caller.
	return RecvParser_Simplest::receiveData2COSRet(reply.getStatus());
}

COSRet SPIAPI_WBFFPModule::sensorSetReset(void *handle, void *context, unsigned char level)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	CmdSet_Simplest request;
	// Zero selects the low command; any nonzero level, such as 1 or 0xFF, selects high.
	COSRet ret = request.compose(level == 0 ? wire::kResetLow : wire::kResetHigh);
	if (ret != COS_OK)
		return ret;
	return writeOnly(handle, context, request);
}

COSRet SPIAPI_WBFFPModule::setCS(void *handle, void *context, unsigned char level)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	CmdSet_Simplest request;
	COSRet ret = request.compose(level == 0 ? wire::kChipSelectLow : wire::kChipSelectHigh);
	if (ret != COS_OK)
		return ret;
	return writeOnly(handle, context, request);
}

COSRet SPIAPI_WBFFPModule::spiWrite(void *handle, void *context, const unsigned char *data,
				    size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	CmdSet_Simplest request;
	COSRet ret = request.compose(wire::kSpiWrite, data, length);
	if (ret != COS_OK)
		return ret;
	CmdSet_Simplest reply;
	// The data of a write's reply is dropped; only its status counts.
	return exchange(handle, context, request, reply);
}

COSRet SPIAPI_WBFFPModule::spiRead(void *handle, void *context, unsigned char *data,
				   size_t *length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!length)
		return COS_ARGUMENTBAD;
	CmdSet_Simplest request;
	/* A count over the 16-bit field is refused by the framing, not cut. */
	COSRet ret = request.compose(wire::kSpiRead, *length);
	if (ret != COS_OK)
		return ret;
	CmdSet_Simplest reply;
	if ((ret = exchange(handle, context, request, reply)) != COS_OK)
		return ret;
	const size_t got = reply.getResponseLength();
	// A null data buffer gets only the length. If 64 bytes were asked and the bridge returned 40,
	// *length becomes 40.
	if (!data) {
		*length = got;
		return COS_OK;
	}
	// This is reached only if the bridge returns more than was asked. Nothing is copied and
	// *length is left as it was.
	if (*length < got)
		return COS_BUFFER_TOO_SMALL;
	if (got)
		std::memcpy(data, reply.getResponseData(), got);
	*length = got;
	return COS_OK;
}

COSRet SPIAPI_WBFFPModule::getIntLevel(void *handle, void *context, unsigned char *level)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!level)
		return COS_ARGUMENTBAD;
	CmdSet_Simplest request;
	// Exactly one byte is asked for: the line level.
	COSRet ret = request.compose(wire::kIntLevel, size_t{ wire::kIntLevelCount });
	if (ret != COS_OK)
		return ret;
	CmdSet_Simplest reply;
	if ((ret = exchange(handle, context, request, reply)) != COS_OK)
		return ret;
	// An empty reply is invalid. Only the first byte is used, and any extra bytes are ignored.
	if (reply.getResponseLength() == 0 || !reply.getResponseData())
		return COS_RECEIVE_DATA_INVALID;
	*level = reply.getResponseData()[0];
	return COS_OK;
}
