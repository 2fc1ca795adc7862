/* Adapter of the 7361 boot ROM over the serial transport: the loader's
 * frames pass unchanged; a reply is a 4-byte header whose bytes 2-3
 * (big-endian) count the bytes that follow. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_SERIAL7361_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_SERIAL7361_H

#include "COSAPI/CommandChannel/BaseAPIEx_PlainSerial.h"

class CmdControlParam;
class ProtocalParam_Serial7361;

class BaseAPIEx_Serial7361 : public BaseAPIEx_PlainSerial
{
public:
	BaseAPIEx_Serial7361();
	~BaseAPIEx_Serial7361() override;

	/* Key is handed to the framing, which ignores it; control is not used. */
	COSRet sendCommand(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const CmdControlParam *control,
			   ProtocalParam_Serial7361 *param, const CmdSet *request, CmdSet *reply);
	COSRet sendOutput(DevHandle *device, const _cosDeviceContext *context,
			  const CmdCryptParam *key, const CmdControlParam *control,
			  ProtocalParam_Serial7361 *param, const CmdSet *request);
	COSRet sendInput(DevHandle *device, const _cosDeviceContext *context,
			 const CmdCryptParam *key, const CmdControlParam *control,
			 ProtocalParam_Serial7361 *param, CmdSet *reply);
};

#endif
