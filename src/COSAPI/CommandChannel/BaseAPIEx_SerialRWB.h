/* Adapter of the RWB boot-ROM line protocol over the serial transport:
 * the read phase takes one byte per read up to the line feed. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_SERIALRWB_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_SERIALRWB_H

#include "COSAPI/CommandChannel/BaseAPIEx_PlainSerial.h"

class CmdControlParam;
class ProtocalParam_SerialRWB;

class BaseAPIEx_SerialRWB : public BaseAPIEx_PlainSerial
{
public:
	BaseAPIEx_SerialRWB();
	~BaseAPIEx_SerialRWB() override;

	/* Key is handed to the framing, which ignores it; control is not used. */
	COSRet sendCommand(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const CmdControlParam *control,
			   ProtocalParam_SerialRWB *param, const CmdSet *request, CmdSet *reply);
	COSRet sendOutput(DevHandle *device, const _cosDeviceContext *context,
			  const CmdCryptParam *key, const CmdControlParam *control,
			  ProtocalParam_SerialRWB *param, const CmdSet *request);
	COSRet sendInput(DevHandle *device, const _cosDeviceContext *context,
			 const CmdCryptParam *key, const CmdControlParam *control,
			 ProtocalParam_SerialRWB *param, CmdSet *reply);
};

#endif
