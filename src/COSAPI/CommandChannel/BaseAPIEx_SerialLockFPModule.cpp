#include "COSAPI/CommandChannel/BaseAPIEx_SerialLockFPModule.h"

#include <vector>

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CmdProtocal_SerialLockFPModule.h"
#include "COSAPI/CommandChannel/FPModuleWire.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialLockFPModule.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using namespace cosapi::fpwire;

namespace {

/* One transport read of exactly count bytes. */
COSRet readExactly(DevHandle *device, _deviceContext &ctx, unsigned char *out, size_t count)
{
	if (count == 0)
		return COS_OK;
	size_t length = count;
	DeviceIoRet io = DeviceIo_SendCmd_Ex(device, &ctx, nullptr, 0, out, &length);
	if (io != DEVIO_OK)
		return COSCommon_DeviceIoRetConvert(io);
	return length == count ? COS_OK : COS_RECEIVE_DATA_INVALID;
}

/* Any announced length fits the exchange buffer. */
static_assert(kLockHeaderLength + kMaxField16 <= kExchangeBufferSize, "lock packet buffer");

} /* namespace */

BaseAPIEx_SerialLockFPModule::BaseAPIEx_SerialLockFPModule()
{
	protocal_ = std::make_unique<CmdProtocal_SerialLockFPModule>();
	channelCrypt_.allocateBuffers();
}

BaseAPIEx_SerialLockFPModule::~BaseAPIEx_SerialLockFPModule() = default;

COSRet BaseAPIEx_SerialLockFPModule::sendOutput(DevHandle *device,
						const _cosDeviceContext *context,
						const CmdCryptParam *key, const CmdControlParam *,
						ProtocalParam_SerialLockFPModule *param,
						const CmdSet *request)
{
	if (!protocal_ || !request)
		return COS_ARGUMENTBAD;
	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;
	ctx.mode = DEVIO_MODE_WRITE_ONLY;

	std::vector<unsigned char> frame(kExchangeBufferSize);
	size_t length = frame.size();
	ret = protocal_->wrapCmd(key, param, request, frame.data(), &length);
	if (ret != COS_OK)
		return ret;
	DeviceIoRet io = DeviceIo_SendCmd_Ex(device, &ctx, frame.data(), length, nullptr, nullptr);
	return io == DEVIO_OK ? COS_OK : COSCommon_DeviceIoRetConvert(io);
}

COSRet BaseAPIEx_SerialLockFPModule::sendInput(DevHandle *device,
					       const _cosDeviceContext *context,
					       const CmdCryptParam *key, const CmdControlParam *,
					       ProtocalParam_SerialLockFPModule *param,
					       CmdSet *reply)
{
	if (!protocal_ || !reply)
		return COS_ARGUMENTBAD;
	_deviceContext ctx;
	COSRet ret = init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;
	ctx.mode = DEVIO_MODE_READ_ONLY;

	std::vector<unsigned char> buffer(kExchangeBufferSize, 0);
	size_t syncLength = 0;
	ret = protocal_->getSyncByteLen(&syncLength);
	if (ret != COS_OK)
		return ret;
	if (syncLength == 0 || syncLength > kLockHeaderLength)
		return COS_ARGUMENTBAD;

	/* The packet must start at the first byte: no search. */
	ret = readExactly(device, ctx, buffer.data(), syncLength);
	if (ret != COS_OK)
		return ret;
	if (protocal_->checkSyncBytes(buffer.data(), syncLength) != COS_OK)
		return COS_RECEIVE_DATA_INVALID;

	ret = readExactly(device, ctx, &buffer[syncLength], kLockHeaderLength - syncLength);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader header(buffer.data(), kLockHeaderLength);
	uint16_t length = 0;
	if (!header.seek(kLockLengthOffset) || !header.be16(length))
		return COS_RECEIVE_DATA_INVALID;
	ret = readExactly(device, ctx, &buffer[kLockHeaderLength], length);
	if (ret != COS_OK)
		return ret;

	return protocal_->unwrapCmd(key, param, buffer.data(), kLockHeaderLength + length, reply);
}

COSRet BaseAPIEx_SerialLockFPModule::sendCommand(DevHandle *device,
						 const _cosDeviceContext *context,
						 const CmdCryptParam *key,
						 const CmdControlParam *control,
						 ProtocalParam_SerialLockFPModule *param,
						 const CmdSet *request, CmdSet *reply)
{
	COSRet ret = sendOutput(device, context, key, control, param, request);
	if (ret != COS_OK)
		return ret;
	CommUtil_Sleep(kPhasePauseMs);
	ret = sendInput(device, context, key, control, param, reply);
	if (ret == COS_OK)
		CommUtil_Sleep(kPhasePauseMs);
	return ret;
}
