/* Common part of the serial adapters (7361 boot ROM, simple raw channel,
 * RWB lines, fingerprint and lock modules): the write phase, and single
 * reads that must deliver exactly what was asked. The adapters differ
 * mainly in how their read phase finds the end of a reply.
 *
 * No lock of its own: each transport call runs under the serial port's
 * mutex; callers serialise whole commands. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_PLAINSERIAL_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_PLAINSERIAL_H

#include <cstddef>

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/CommandChannel/ReceiveBuffer.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretAllocator.h"

class CmdCryptParam;
class CmdSet;
class ProtocalParam;
struct DevHandle;

class BaseAPIEx_PlainSerial : public BaseAPIEx
{
public:
	~BaseAPIEx_PlainSerial() override;

protected:
	BaseAPIEx_PlainSerial();

	/* Wraps request and writes it in one write-only call, behind the
	 * given prefix. A frame beyond the exchange buffer is BUFFER_TOO_SMALL. */
	COSRet writePhase(DevHandle *device, const _cosDeviceContext *context,
			  const CmdCryptParam *key, ProtocalParam *param, const CmdSet *request,
			  const unsigned char *prefix = nullptr, size_t prefixLength = 0);
	/* Starts a read phase: ARGUMENTBAD without a framing or a reply set,
	 * else ctx is the phase's read-only context. */
	COSRet startRead(const _cosDeviceContext *context, const CmdSet *reply,
			 _deviceContext &ctx) const;
	/* One transport read of exactly count bytes. */
	static COSRet readExactly(DevHandle *device, _deviceContext &ctx, unsigned char *out,
				  size_t count);

	/* Where the read phases put a reply, one at a time. */
	ReceiveBuffer receive_;
};

#endif
