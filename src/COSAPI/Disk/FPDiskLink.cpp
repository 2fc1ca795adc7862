/*
 * Sends fingerprint-disk commands and raw vendor command blocks through a BaseAPIEx_Sector adapter
 * that it stores but does not own. command runs one full exchange. write and poll split that
 * exchange into its output half and a single input read. rawWrite and rawRead carry a caller-built
 * 16-byte block, usually made by block, under a key given per call instead of the stored channel.
 * Only the disk-command paths map the reply's command and status to a COSRet. Every exchange
 * method returns BASEAPI_INVALID when there is no transport.
 */
#include "COSAPI/Disk/FPDiskLink.h"

#include <algorithm>

#include "COSAPI/CommandChannel/BaseAPIEx_Sector.h"
#include "COSAPI/CommandChannel/CmdControlParam.h"
#include "COSAPI/CommandChannel/CmdSet_Velaro.h"
#include "COSAPI/CommandChannel/DiskSectorWire.h"
#include "COSAPI/CommandChannel/ProtocalParam_Sector.h"
#include "COSAPI/CommandChannel/RecvParser_Velaro.h"
#include "COSAPI/Disk/FPDiskWire.h"

using namespace cosapi;

namespace {

DevHandle *device(void *handle)
{
	return static_cast<DevHandle *>(handle);
}

const _cosDeviceContext *deviceContext(void *context)
{
	return static_cast<const _cosDeviceContext *>(context);
}

// An empty body is passed as a null pointer with size 0 rather than as the data() of an empty
// vector.
COSRet compose(CmdSet_Velaro &request, unsigned char command, const FPDiskLink::Bytes &body)
{
	return request.compose(command, body.empty() ? nullptr : body.data(), body.size());
}

/* The reply's data, when it was asked for. */
void take(const CmdSet_Velaro &reply, FPDiskLink::Bytes *data)
{
	// A null destination means the caller wants no reply bytes. A null response pointer yields an
	// empty vector.
	if (!data)
		return;
	const unsigned char *bytes = reply.getResponseData();
	data->assign(bytes, bytes + (bytes ? reply.getResponseLength() : 0));
}

} /* namespace */

FPDiskLink::FPDiskLink(BaseAPIEx_Sector *transport, const CmdCryptParam *channel)
	: transport_(transport), channel_(channel)
{
}

// Reads the adapter's own crypt parameters whatever channel_ holds, and gives null when there is
// no transport.
const CmdCryptParam *FPDiskLink::ownKey() const
{
	return transport_ ? transport_->getCryptParam() : nullptr;
}

// Copies at most 16 leading bytes and zero-fills the rest. For example, the lead 3C 04 02 with
// length 3 gives those three bytes followed by 13 zeros. A longer lead is cut at 16, and lead must
// have length readable bytes.
FPDiskLink::Bytes FPDiskLink::block(const unsigned char *lead, size_t length)
{
	Bytes out(fpdisk::kBlockLength, 0x00);
	std::copy(lead, lead + std::min(length, out.size()), out.begin());
	return out;
}

COSRet FPDiskLink::command(void *handle, void *context, unsigned char command, const Bytes &body,
			   Bytes *data) const
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	CmdSet_Velaro request;
	COSRet ret = compose(request, command, body);
	if (ret != COS_OK)
		return ret;
	CmdSet_Velaro reply;
	// The reply's input buffer is reset only when the caller asked for data. A reset failure
	// returns before anything is sent.
	if (data && (ret = reply.resetInData()) != COS_OK)
		return ret;
	ProtocalParam_Sector param;
	CmdControlParam control;
	// This exchange uses wait 1, while poll uses wait 0 for its single read.
	control.wait = 1;
	ret = transport_->sendCommand(device(handle), deviceContext(context), channel_, &control,
				      &param, &request, &reply);
	if (ret != COS_OK)
		return ret;
	// The reply bytes are copied before the status is mapped, so data is filled even when the
	// mapped result is an error.
	take(reply, data);
	return RecvParser_Velaro::receiveData2COSRet(reply.getCommand(), reply.getStatus());
}

COSRet FPDiskLink::write(void *handle, void *context, unsigned char command,
			 const Bytes &body) const
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	CmdSet_Velaro request;
	const COSRet ret = compose(request, command, body);
	if (ret != COS_OK)
		return ret;
	ProtocalParam_Sector param;
	// The output half uses the third-party write command block and no control parameters, and
	// reads nothing back.
	param.commandBlock = diskwire::kThirdPartyWrite;
	param.commandBlockLength = diskwire::kCommandBlockLength;
	return transport_->sendOutput(device(handle), deviceContext(context), channel_, nullptr,
				      &param, &request);
}

COSRet FPDiskLink::poll(void *handle, void *context, Bytes *data) const
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	CmdSet_Velaro reply;
	COSRet ret;
	if (data && (ret = reply.resetInData()) != COS_OK)
		return ret;
	ProtocalParam_Sector param;
	param.commandBlock = diskwire::kThirdPartyRead;
	param.commandBlockLength = diskwire::kCommandBlockLength;
	CmdControlParam control;
	control.wait = 0;
	ret = transport_->sendInput(device(handle), deviceContext(context), channel_, &control,
				    &param, &reply);
	// An idle device becomes DEV_WAITING so the caller can poll again. In that case data is left
	// as it was.
	if (ret == COS_DEV_RETURN_IDLE)
		return COS_DEV_WAITING;
	if (ret != COS_OK)
		return ret;
	take(reply, data);
	return RecvParser_Velaro::receiveData2COSRet(reply.getCommand(), reply.getStatus());
}

COSRet FPDiskLink::rawWrite(void *handle, void *context, const Bytes &block, const Bytes &data,
			    const CmdCryptParam *key) const
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	CmdSet_Velaro request;
	// The request carries only the data-out payload. Its command byte is fixed at 0x00, and the
	// vendor command comes from block.
	const COSRet ret = request.compose(0x00, data.empty() ? nullptr : data.data(), data.size());
	if (ret != COS_OK)
		return ret;
	ProtocalParam_Sector param;
	param.rawMode = true;
	// The adapter gets a pointer into block, so block must stay alive for the call. Its size is
	// not checked here.
	param.commandBlock = block.data();
	param.commandBlockLength = block.size();
	// The key is given per call, for example ownKey() or null, instead of channel_.
	return transport_->sendOutput(device(handle), deviceContext(context), key, nullptr, &param,
				      &request);
}

COSRet FPDiskLink::rawRead(void *handle, void *context, const Bytes &block, size_t length,
			   Bytes &out, const CmdCryptParam *key) const
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	CmdSet_Velaro reply;
	// The reset is unconditional here because out is always filled.
	COSRet ret = reply.resetInData();
	if (ret != COS_OK)
		return ret;
	ProtocalParam_Sector param;
	param.rawMode = true;
	param.hasReadLength = true;
	// The caller states the expected data-in size. For example, lockState asks for one 512-byte
	// sector.
	param.readLength = length;
	param.commandBlock = block.data();
	param.commandBlockLength = block.size();
	ret = transport_->sendInput(device(handle), deviceContext(context), key, nullptr, &param,
				    &reply);
	if (ret != COS_OK)
		return ret;
	// No status is mapped, and out holds whatever bytes came back.
	take(reply, &out);
	return COS_OK;
}
