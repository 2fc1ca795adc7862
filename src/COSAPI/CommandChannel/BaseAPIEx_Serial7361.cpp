#include "COSAPI/CommandChannel/BaseAPIEx_Serial7361.h"

#include <cstdint>
#include <vector>

#include "COSAPI/CommandChannel/CmdProtocal_Serial7361.h"
#include "COSAPI/CommandChannel/CmdSet.h"
#include "COSAPI/CommandChannel/PlainSerialWire.h"
#include "COSAPI/CommandChannel/ProtocalParam_Serial7361.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using namespace cosapi::plainserialwire;

BaseAPIEx_Serial7361::BaseAPIEx_Serial7361()
{
	protocal_ = std::make_unique<CmdProtocal_Serial7361>();
}

BaseAPIEx_Serial7361::~BaseAPIEx_Serial7361() = default;

COSRet BaseAPIEx_Serial7361::sendOutput(DevHandle *device, const _cosDeviceContext *context,
				const CmdCryptParam *key, const CmdControlParam *,
				ProtocalParam_Serial7361 *param, const CmdSet *request)
{
	return writePhase(device, context, key, param, request);
}

COSRet BaseAPIEx_Serial7361::sendCommand(DevHandle *device, const _cosDeviceContext *context,
				 const CmdCryptParam *key, const CmdControlParam *control,
				 ProtocalParam_Serial7361 *param, const CmdSet *request, CmdSet *reply)
{
	COSRet ret = sendOutput(device, context, key, control, param, request);
	if (ret != COS_OK)
		return ret;
	return sendInput(device, context, key, control, param, reply);
}

COSRet BaseAPIEx_Serial7361::sendInput(DevHandle *device, const _cosDeviceContext *context,
			       const CmdCryptParam *key, const CmdControlParam *,
			       ProtocalParam_Serial7361 *param, CmdSet *reply)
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
	ret = readExactly(device, ctx, buffer, kSerial7361HeaderLength);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader header(buffer, kSerial7361HeaderLength);
	uint16_t following = 0;
	if (!header.seek(kSerial7361LengthOffset) || !header.be16(following))
		return COS_RECEIVE_DATA_INVALID;
	if (following != 0) {
		ret = readExactly(device, ctx, buffer + kSerial7361HeaderLength, following);
		if (ret != COS_OK)
			return ret;
	}
	return protocal_->unwrapCmd(key, param, buffer, kSerial7361HeaderLength + following,
				    reply);
}
