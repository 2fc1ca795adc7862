#include "COSAPI/CommandChannel/BaseAPIEx_SerialRWB.h"

#include <vector>

#include "COSAPI/CommandChannel/CmdProtocal_SerialRWB.h"
#include "COSAPI/CommandChannel/CmdSet.h"
#include "COSAPI/CommandChannel/PlainSerialWire.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialRWB.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using namespace cosapi::plainserialwire;

BaseAPIEx_SerialRWB::BaseAPIEx_SerialRWB()
{
	protocal_ = std::make_unique<CmdProtocal_SerialRWB>();
}

BaseAPIEx_SerialRWB::~BaseAPIEx_SerialRWB() = default;

COSRet BaseAPIEx_SerialRWB::sendOutput(DevHandle *device, const _cosDeviceContext *context,
				const CmdCryptParam *key, const CmdControlParam *,
				ProtocalParam_SerialRWB *param, const CmdSet *request)
{
	return writePhase(device, context, key, param, request);
}

COSRet BaseAPIEx_SerialRWB::sendCommand(DevHandle *device, const _cosDeviceContext *context,
				 const CmdCryptParam *key, const CmdControlParam *control,
				 ProtocalParam_SerialRWB *param, const CmdSet *request, CmdSet *reply)
{
	COSRet ret = sendOutput(device, context, key, control, param, request);
	if (ret != COS_OK)
		return ret;
	return sendInput(device, context, key, control, param, reply);
}

COSRet BaseAPIEx_SerialRWB::sendInput(DevHandle *device, const _cosDeviceContext *context,
			       const CmdCryptParam *key, const CmdControlParam *,
			       ProtocalParam_SerialRWB *param, CmdSet *reply)
{
	if (!protocal_ || !reply)
		return COS_ARGUMENTBAD;
	_deviceContext ctx;
	COSRet ret = readContext(context, ctx);
	if (ret != COS_OK)
		return ret;
	const ReceiveBuffer::Lease lease = receive_.lease();
	unsigned char *buffer = lease.data();
	if (!buffer)
		return COS_HOST_MEMORY;
	for (size_t received = 0; received < lease.size();) {
		ret = readExactly(device, ctx, &buffer[received], 1);
		if (ret != COS_OK)
			return ret;
		if (buffer[received++] == kRwbLineFeed)
			return protocal_->unwrapCmd(key, param, buffer, received, reply);
	}
	return COS_RECEIVE_DATA_INVALID;
}
