/*
 * Frames requests for the serial lock-type modules and reads one reply packet that has to begin at
 * the first byte received. sendOutput hands the framing to the shared write phase. sendInput reads
 * the sync bytes and checks them, then reads the rest of the header and takes a big-endian length
 * from it. It then reads exactly that many bytes and passes the packet to unwrapCmd. sendCommand
 * runs the two phases with a 5 ms pause after the write and another after a good read.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_SerialLockFPModule.h"

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CmdProtocal_SerialLockFPModule.h"
#include "COSAPI/CommandChannel/FPModuleWire.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialLockFPModule.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using namespace cosapi::fpwire;

namespace {

/* Any announced length fits the exchange buffer. */
static_assert(kLockHeaderLength + kMaxField16 <= kExchangeBufferSize, "lock packet buffer");

} /* namespace */

BaseAPIEx_SerialLockFPModule::BaseAPIEx_SerialLockFPModule()
{
	// The protocol object defines the sync bytes, the packet framing and the unwrapping.
	protocal_ = std::make_unique<CmdProtocal_SerialLockFPModule>();
	// Gives the channel key its buffers, although nothing on this adapter makes it the active key.
	channelCrypt_.allocateBuffers();
}

BaseAPIEx_SerialLockFPModule::~BaseAPIEx_SerialLockFPModule() = default;

COSRet BaseAPIEx_SerialLockFPModule::readPart(DevHandle *device, _deviceContext &ctx,
					      unsigned char *out, size_t count)
{
	// A count of zero returns COS_OK without touching the device, so a packet with no body needs
	// no empty read.
	return count == 0 ? COS_OK : readExactly(device, ctx, out, count);
}

COSRet BaseAPIEx_SerialLockFPModule::sendOutput(DevHandle *device,
						const _cosDeviceContext *context,
						const CmdCryptParam *key, const CmdControlParam *,
						ProtocalParam_SerialLockFPModule *param,
						const CmdSet *request)
{
	// Here the write phase gets no prefix.
	return writePhase(device, context, key, param, request);
}

COSRet BaseAPIEx_SerialLockFPModule::sendInput(DevHandle *device,
					       const _cosDeviceContext *context,
					       const CmdCryptParam *key, const CmdControlParam *,
					       ProtocalParam_SerialLockFPModule *param,
					       CmdSet *reply)
{
	_deviceContext ctx;
	COSRet ret = startRead(context, reply, ctx);
	if (ret != COS_OK)
		return ret;

	const ReceiveBuffer::Lease lease = receive_.lease();
	unsigned char *buffer = lease.data();
	if (!buffer)
		return COS_HOST_MEMORY;
	size_t syncLength = 0;
	ret = protocal_->getSyncByteLen(&syncLength);
	if (ret != COS_OK)
		return ret;
	// The sync bytes count toward the fixed header and are read first, so they cannot be longer
	// than it.
	if (syncLength == 0 || syncLength > kLockHeaderLength)
		return COS_ARGUMENTBAD;

	/* The packet must start at the first byte: no search. */
	ret = readPart(device, ctx, buffer, syncLength);
	if (ret != COS_OK)
		return ret;
	// A wrong sync rejects the reply at once, since this adapter has no search to fall back on.
	if (protocal_->checkSyncBytes(buffer, syncLength) != COS_OK)
		return COS_RECEIVE_DATA_INVALID;

	// The header bytes behind the sync are read next, stored right after it.
	ret = readPart(device, ctx, &buffer[syncLength], kLockHeaderLength - syncLength);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader header(buffer, kLockHeaderLength);
	uint16_t length = 0;
	// The length field is big-endian at a fixed header offset and counts every byte after the
	// header.
	if (!header.seek(kLockLengthOffset) || !header.be16(length))
		return COS_RECEIVE_DATA_INVALID;
	// With a length of 3, exactly 3 more bytes are read, and the packet handed on is the header
	// plus those 3 bytes.
	ret = readPart(device, ctx, &buffer[kLockHeaderLength], length);
	if (ret != COS_OK)
		return ret;

	// The buffer starts with the sync bytes, so unwrapCmd gets the whole packet.
	return protocal_->unwrapCmd(key, param, buffer, kLockHeaderLength + length, reply);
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
	// The module gets 5 ms between the write and the read, and 5 ms more after a read that
	// succeeds.
	CommUtil_Sleep(kPhasePauseMs);
	ret = sendInput(device, context, key, control, param, reply);
	if (ret == COS_OK)
		CommUtil_Sleep(kPhasePauseMs);
	return ret;
}
