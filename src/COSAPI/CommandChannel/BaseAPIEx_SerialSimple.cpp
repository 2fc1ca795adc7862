#include "COSAPI/CommandChannel/BaseAPIEx_SerialSimple.h"

#include <vector>

#include "COSAPI/CommandChannel/CmdProtocal_SerialSimple.h"
#include "COSAPI/CommandChannel/CmdSet.h"
#include "COSAPI/CommandChannel/PlainSerialWire.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialSimple.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using namespace cosapi::plainserialwire;

BaseAPIEx_SerialSimple::BaseAPIEx_SerialSimple()
{
	protocal_ = std::make_unique<CmdProtocal_SerialSimple>();
	channelCrypt_.allocateBuffers();
}

BaseAPIEx_SerialSimple::~BaseAPIEx_SerialSimple() = default;

COSRet BaseAPIEx_SerialSimple::sendOutput(DevHandle *device, const _cosDeviceContext *context,
				const CmdCryptParam *key, const CmdControlParam *,
				ProtocalParam_SerialSimple *param, const CmdSet *request)
{
	return writePhase(device, context, key, param, request);
}

COSRet BaseAPIEx_SerialSimple::sendCommand(DevHandle *device, const _cosDeviceContext *context,
				 const CmdCryptParam *key, const CmdControlParam *control,
				 ProtocalParam_SerialSimple *param, const CmdSet *request, CmdSet *reply)
{
	COSRet ret = sendOutput(device, context, key, control, param, request);
	if (ret != COS_OK)
		return ret;
	return sendInput(device, context, key, control, param, reply);
}

COSRet BaseAPIEx_SerialSimple::sendInput(DevHandle *device, const _cosDeviceContext *context,
			       const CmdCryptParam *key, const CmdControlParam *,
			       ProtocalParam_SerialSimple *param, CmdSet *reply)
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
	const size_t expected = reply->getResponseLength();
	/* A set without a buffer may claim any length; the read must fit ours. */
	if (expected > lease.size())
		return COS_ARGUMENTBAD;
	ret = readExactly(device, ctx, buffer, expected);
	if (ret != COS_OK)
		return ret;
	return protocal_->unwrapCmd(key, param, buffer, expected, reply);
}
