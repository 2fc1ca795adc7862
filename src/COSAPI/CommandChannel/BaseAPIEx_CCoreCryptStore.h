/* Transport adapter of the crypt-store block disk: the caller prepares the
 * whole request in the device context (kind in the option field, record in
 * the value field); no command bytes travel. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_CCORECRYPTSTORE_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_CCORECRYPTSTORE_H

#include "COSAPI/BaseAPIEx.h"

class CmdControlParam;
class CmdCryptParam;
class CmdSet;
class ProtocalParam_CCoreCryptStore;
struct DevHandle;

class BaseAPIEx_CCoreCryptStore : public BaseAPIEx
{
public:
	BaseAPIEx_CCoreCryptStore();
	~BaseAPIEx_CCoreCryptStore() override;

	/* Only the device handle and context are used. */
	COSRet sendCommand(DevHandle *device, const _cosDeviceContext *context,
			   const CmdCryptParam *key, const CmdControlParam *control,
			   ProtocalParam_CCoreCryptStore *param, const CmdSet *request,
			   CmdSet *reply);
	/* NOT_SUPPORTED. */
	COSRet sendOutput(DevHandle *device, const _cosDeviceContext *context,
			  const CmdCryptParam *key, const CmdControlParam *control,
			  ProtocalParam_CCoreCryptStore *param, const CmdSet *request);
	COSRet sendInput(DevHandle *device, const _cosDeviceContext *context,
			 const CmdCryptParam *key, const CmdControlParam *control,
			 ProtocalParam_CCoreCryptStore *param, CmdSet *reply);
};

#endif
