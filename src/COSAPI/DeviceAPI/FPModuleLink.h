/* One fingerprint-module adapter as the module API objects use it: a module
 * command exchanged with the channel parameters the caller picks, the write
 * phase alone, and the connection state the adapter keeps (named lock,
 * channel key records, the module's feature record). Each adapter family
 * speaks it through FPModuleAdapterLink; the API objects of every family
 * share their command steps over it. */
#ifndef COSAPI_DEVICEAPI_FPMODULELINK_H
#define COSAPI_DEVICEAPI_FPMODULELINK_H

#include <cstddef>

#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/COSRet.h"

class CmdCryptParam;
class CmdSet;
class CmdSet_SModule;
class COSFeature_FPModule;

class FPModuleLink
{
public:
	FPModuleLink() = default;
	virtual ~FPModuleLink();

	FPModuleLink(const FPModuleLink &) = delete;
	FPModuleLink &operator=(const FPModuleLink &) = delete;

	/* False when the connection handed over no adapter. */
	virtual bool present() const = 0;

	/* One exchange with the family's default framing record and no control
	 * record; key null sends plain. The status is left in the reply. */
	virtual COSRet exchange(void *handle, const _cosDeviceContext *context,
				const CmdCryptParam *key, const CmdSet_SModule &request,
				CmdSet_SModule &reply) = 0;
	/* Any command set on the plain channel, the reply left as it came. */
	virtual COSRet exchangeRaw(void *handle, const _cosDeviceContext *context,
				   const CmdSet &request, CmdSet &reply) = 0;
	/* The write phase alone, for a module that resets instead of answering. */
	virtual COSRet sendOutput(void *handle, const _cosDeviceContext *context,
				  const CmdCryptParam *key, const CmdSet_SModule &request) = 0;
	/* The read phase alone. */
	virtual COSRet sendInput(void *handle, const _cosDeviceContext *context,
				 const CmdCryptParam *key, CmdSet_SModule &reply) = 0;

	virtual COSRet initCommunicateMutex(const unsigned char *path, size_t length) = 0;

	/* Null while the channel is plain. */
	virtual CmdCryptParam *activeCryptParam() const = 0;
	virtual void setActiveCryptParam(CmdCryptParam *key) = 0;
	virtual CmdCryptParam &channelCryptParam() = 0;

	/* The record a device API attached, or null. */
	virtual COSFeature_FPModule *feature() const = 0;
	virtual void setFeature(COSFeature_FPModule *feature) = 0;
};

#endif
