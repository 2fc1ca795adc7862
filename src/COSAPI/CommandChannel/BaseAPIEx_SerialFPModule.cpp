/*
 * Frames requests for the serial fingerprint modules and reads their replies from the byte stream.
 * The write phase runs under writeLock_ and can put the wake prefix ahead of the frame. The read
 * phase runs under readLock_ and searches the stream for the sync bytes one byte at a time. It
 * then reads the rest of the fixed header and takes the body length from it. After that it reads
 * the body and CRC and hands the whole frame to unwrapCmd. sendCommand pairs the two phases with
 * short pauses, and its parser overload adds the retry policy on top.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"

#include <algorithm>

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CmdProtocal_SerialFPModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/FPModuleWire.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using namespace cosapi::fpwire;

BaseAPIEx_SerialFPModule::BaseAPIEx_SerialFPModule()
{
	// The protocol object supplies the sync bytes, the framing and the unwrapping that both phases
	// use.
	protocal_ = std::make_unique<CmdProtocal_SerialFPModule>();
	// Gives the channel key its buffers once, when the adapter is built.
	channelCrypt_.allocateBuffers();
}

BaseAPIEx_SerialFPModule::~BaseAPIEx_SerialFPModule() = default;

COSRet BaseAPIEx_SerialFPModule::sendOutput(DevHandle *device, const _cosDeviceContext *context,
					    const CmdCryptParam *key, const CmdControlParam *,
					    ProtocalParam_SerialFPModule *param,
					    const CmdSet *request)
{
	std::lock_guard<std::recursive_mutex> lock(writeLock_);
	// The wake prefix is passed only while lowPowerPrefix_ is set; otherwise a null pointer and a
	// zero length go through, and the frame is written alone.
	return writePhase(device, context, key, param, request,
			  lowPowerPrefix_ ? kWakePrefix : nullptr,
			  lowPowerPrefix_ ? sizeof(kWakePrefix) : 0);
}

COSRet BaseAPIEx_SerialFPModule::sendInput(DevHandle *device, const _cosDeviceContext *context,
					   const CmdCryptParam *key, const CmdControlParam *,
					   ProtocalParam_SerialFPModule *param, CmdSet *reply)
{
	std::lock_guard<std::recursive_mutex> lock(readLock_);
	_deviceContext ctx;
	COSRet ret = startRead(context, reply, ctx);
	if (ret != COS_OK)
		return ret;

	// The lease holds the shared receive buffer for this whole read; a null data pointer means it
	// could not be had.
	const ReceiveBuffer::Lease lease = receive_.lease();
	unsigned char *buffer = lease.data();
	if (!buffer)
		return COS_HOST_MEMORY;
	size_t syncLength = 0;
	ret = protocal_->getSyncByteLen(&syncLength);
	if (ret != COS_OK)
		return ret;
	// The sync must fit inside the fixed header, because the header read below starts right after
	// it.
	if (syncLength == 0 || syncLength > kFrameHeaderLength)
		return COS_ARGUMENTBAD;

	/* Sync search, one byte per read. A byte that breaks a partial match
	 * may itself start the sync (EF EF 01 FF FF), so it is tried again at
	 * position 0. After 1024 mismatches the header is read anyway and the
	 * frame check decides. */
	size_t position = 0;
	unsigned mismatches = 0;
	while (position < syncLength) {
		ret = readExactly(device, ctx, &buffer[position], 1);
		if (ret != COS_OK)
			return ret;
		const unsigned char byte = buffer[position];
		// A byte that matches the sync at the current position moves the search forward.
		if (protocal_->checkSyncByte(byte, position) == COS_OK) {
			++position;
			continue;
		}
		// Each mismatch counts, including ones that restart the search, so a stream of noise ends
		// the search after kMaxSyncMismatches bytes.
		if (++mismatches >= kMaxSyncMismatches)
			break;
		// Suppose the first three sync bytes have matched and the fourth byte breaks the match but
		// equals the first sync byte. It is kept as buffer[0] and the search goes on from position
		// 1, so no second read of it is needed.
		if (position > 0 && protocal_->checkSyncByte(byte, 0) == COS_OK) {
			buffer[0] = byte;
			position = 1;
		} else {
			position = 0;
		}
	}
	/* Given up on the sync: what was not read of it is zero, not an older
	 * reply's bytes. */
	if (position < syncLength)
		std::fill(&buffer[position + 1], &buffer[syncLength], 0);

	// The remaining header bytes are read straight after however much of the sync was stored.
	ret = readExactly(device, ctx, &buffer[syncLength], kFrameHeaderLength - syncLength);
	if (ret != COS_OK)
		return ret;
	cosapi::ByteReader header(buffer, kFrameHeaderLength);
	uint16_t bodyLength = 0;
	// The body length is a big-endian 16-bit field at a fixed offset inside the header.
	if (!header.seek(kFrameBodyLengthOffset) || !header.be16(bodyLength))
		return COS_RECEIVE_DATA_INVALID;
	// The CRC always follows the body, so a body length of 16 means 16 bytes plus the CRC bytes
	// are read in one call.
	const size_t rest = static_cast<size_t>(bodyLength) + kFrameCrcLength;
	ret = readExactly(device, ctx, &buffer[kFrameHeaderLength], rest);
	if (ret != COS_OK)
		return ret;

	// The frame handed on is the header, the body and the CRC, counted from buffer[0].
	return protocal_->unwrapCmd(key, param, buffer, kFrameHeaderLength + rest, reply);
}

COSRet BaseAPIEx_SerialFPModule::sendCommand(DevHandle *device, const _cosDeviceContext *context,
					     const CmdCryptParam *key,
					     const CmdControlParam *control,
					     ProtocalParam_SerialFPModule *param,
					     const CmdSet *request, CmdSet *reply)
{
	COSRet ret = sendOutput(device, context, key, control, param, request);
	if (ret != COS_OK)
		return ret;
	// The module gets a pause between the end of the write and the start of the read.
	CommUtil_Sleep(kPhasePauseMs);
	ret = sendInput(device, context, key, control, param, reply);
	// The second pause comes only after a good read; a failed read returns at once.
	if (ret == COS_OK)
		CommUtil_Sleep(kPhasePauseMs);
	return ret;
}

COSRet BaseAPIEx_SerialFPModule::sendCommand(DevHandle *device, const _cosDeviceContext *context,
					     const CmdCryptParam *key,
					     const CmdControlParam *control,
					     ProtocalParam_SerialFPModule *param,
					     const CmdSet_SModule *request, CmdSet_SModule *reply,
					     RecvParser_SModule *parser)
{
	if (!parser)
		return COS_ARGUMENTBAD;
	// The two counters are separate, so one exchange can run up to 1 + 4 + 10 times when both
	// kinds of failure occur.
	unsigned transportRetries = 0;
	unsigned crcRetries = 0;
	for (;;) {
		COSRet ret = sendCommand(device, context, key, control, param,
					 static_cast<const CmdSet *>(request),
					 static_cast<CmdSet *>(reply));
		// Time-outs and cipher failures resend the whole exchange. After kMaxTransportRetries
		// repeats, the last error is returned.
		if (ret == COS_CRYPTO_FAIL || ret == COS_DEV_TIMEOUT) {
			if (transportRetries >= kMaxTransportRetries)
				return ret;
			++transportRetries;
			continue;
		}
		// Any other transport error ends the exchange with no retry.
		if (ret != COS_OK)
			return ret;
		// The parser is used only to spot a CRC-error status. Once crcRetries reaches its limit,
		// the reply is returned with COS_OK and the CRC status left in it.
		if (parser->receiveData2COSRet(reply->getStatus()) == COS_COMMAND_CRC_ERROR &&
		    crcRetries < kMaxCrcRetries) {
			++crcRetries;
			// The input data is cleared before a resend so that the next reply does not add to
			// this one.
			reply->resetInData();
			continue;
		}
		return COS_OK;
	}
}
