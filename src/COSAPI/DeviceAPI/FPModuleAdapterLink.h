/* FPModuleLink over one adapter family: Adapter is the connection's
 * adapter (not owned, may be null), Param its framing record, passed with
 * its defaults on every call. Instantiated for the WBF, HID, Halbo and
 * serial module adapters. */
#ifndef COSAPI_DEVICEAPI_FPMODULEADAPTERLINK_H
#define COSAPI_DEVICEAPI_FPMODULEADAPTERLINK_H

#include "COSAPI/DeviceAPI/FPModuleLink.h"

/* Only declared here: the aliases and the explicit-instantiation declarations below need the
   names, not the complete types. */
class BaseAPIEx_HalboModule;
class BaseAPIEx_HIDKey;
class BaseAPIEx_SerialFPModule;
class BaseAPIEx_WBFKey;
class ProtocalParam_HalboModule;
class ProtocalParam_HIDKey;
class ProtocalParam_SerialFPModule;
class ProtocalParam_WBFKey;

/* Adapter is the family's adapter class. Param, the framing record, appears in no declaration in
   this header. */
template<class Adapter, class Param>
class FPModuleAdapterLink : public FPModuleLink
{
public:
	/* The pointer is stored but not owned. A null adapter gives a link whose present() is false. */
	explicit FPModuleAdapterLink(Adapter *adapter) : adapter_(adapter) {}
	~FPModuleAdapterLink() override;

	/* FPModuleDevSteps::checkObjects and passRaw call this before any exchange and refuse with
	   BASEAPI_INVALID when it is false. */
	bool present() const override { return adapter_ != nullptr; }
	/* exchange takes a module frame plus an optional channel key. exchangeRaw carries the
	   pass-through sets and has no key parameter. */
	COSRet exchange(void *handle, const _cosDeviceContext *context, const CmdCryptParam *key,
			const CmdSet_SModule &request, CmdSet_SModule &reply) override;
	COSRet exchangeRaw(void *handle, const _cosDeviceContext *context, const CmdSet &request,
			   CmdSet &reply) override;
	COSRet sendOutput(void *handle, const _cosDeviceContext *context, const CmdCryptParam *key,
			  const CmdSet_SModule &request) override;
	COSRet sendInput(void *handle, const _cosDeviceContext *context, const CmdCryptParam *key,
			 CmdSet_SModule &reply) override;
	COSRet initCommunicateMutex(const unsigned char *path, size_t length) override;
	CmdCryptParam *activeCryptParam() const override;
	void setActiveCryptParam(CmdCryptParam *key) override;
	CmdCryptParam &channelCryptParam() override;
	COSFeature_FPModule *feature() const override;
	void setFeature(COSFeature_FPModule *feature) override;

protected:
	/* Gives derived links read access to the adapter; the pointer itself cannot be replaced
	   through it. */
	Adapter *adapter() const { return adapter_; }

private:
	/* Takes the base CmdSet, and being private it is reachable only from this class's own members. */
	COSRet send(void *handle, const _cosDeviceContext *context, const CmdCryptParam *key,
		    const CmdSet &request, CmdSet &reply);

	/* Set only by the constructor; no member shown reassigns it. */
	Adapter *adapter_;
};

using WBFModuleLink = FPModuleAdapterLink<BaseAPIEx_WBFKey, ProtocalParam_WBFKey>;
using HIDModuleLink = FPModuleAdapterLink<BaseAPIEx_HIDKey, ProtocalParam_HIDKey>;
using HalboModuleLink = FPModuleAdapterLink<BaseAPIEx_HalboModule, ProtocalParam_HalboModule>;
using SerialModuleLink = FPModuleAdapterLink<BaseAPIEx_SerialFPModule, ProtocalParam_SerialFPModule>;

/* These explicit-instantiation declarations stop each including unit from instantiating the four
   families implicitly. Their members must therefore be explicitly instantiated in exactly one
   translation unit. */
extern template class FPModuleAdapterLink<BaseAPIEx_WBFKey, ProtocalParam_WBFKey>;
extern template class FPModuleAdapterLink<BaseAPIEx_HIDKey, ProtocalParam_HIDKey>;
extern template class FPModuleAdapterLink<BaseAPIEx_HalboModule, ProtocalParam_HalboModule>;
extern template class FPModuleAdapterLink<BaseAPIEx_SerialFPModule, ProtocalParam_SerialFPModule>;

#endif
