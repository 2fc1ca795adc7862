/*
 * Adapts one of four transport adapters to the calls the fingerprint module code makes. Each
 * exchange first checks for an adapter and returns COS_BASEAPI_INVALID without one. It then builds
 * a default protocol parameter object of the matching type and forwards to the adapter's
 * sendCommand, sendOutput or sendInput with the optional key. Feature records go through the
 * anonymous-namespace overloads, so BaseAPIEx_HIDKey uses getModuleFeature and setModuleFeature,
 * while the other adapters use getFeature and setFeature.
 */
#include "COSAPI/DeviceAPI/FPModuleAdapterLink.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HalboModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"
#include "COSAPI/CommandChannel/ProtocalParam_HalboModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"
#include "COSAPI/CommandChannel/ProtocalParam_WBFKey.h"

namespace {

DevHandle *device(void *handle)
{
	return static_cast<DevHandle *>(handle);
}

/* The HID adapter keeps the module's record apart from its key feature record. */
COSFeature_FPModule *featureOf(const BaseAPIEx_HIDKey &adapter)
{
	return adapter.getModuleFeature();
}

void attachFeature(BaseAPIEx_HIDKey &adapter, COSFeature_FPModule *feature)
{
	adapter.setModuleFeature(feature);
}

// This template serves every adapter but BaseAPIEx_HIDKey. For that type the non-template overload
// above is an equally exact match, and it wins.
template<class Adapter>
COSFeature_FPModule *featureOf(const Adapter &adapter)
{
	return adapter.getFeature();
}

template<class Adapter>
void attachFeature(Adapter &adapter, COSFeature_FPModule *feature)
{
	adapter.setFeature(feature);
}

} /* namespace */

template<class Adapter, class Param>
FPModuleAdapterLink<Adapter, Param>::~FPModuleAdapterLink() = default;

template<class Adapter, class Param>
COSRet FPModuleAdapterLink<Adapter, Param>::send(void *handle, const _cosDeviceContext *context,
						 const CmdCryptParam *key, const CmdSet &request,
						 CmdSet &reply)
{
	if (!adapter_)
		return COS_BASEAPI_INVALID;
	// Param is default-constructed on each call, and the link keeps no protocol parameters between
	// exchanges.
	Param param;
	return adapter_->sendCommand(device(handle), context, key, nullptr, &param, &request,
				     &reply);
}

template<class Adapter, class Param>
COSRet FPModuleAdapterLink<Adapter, Param>::exchange(void *handle,
						     const _cosDeviceContext *context,
						     const CmdCryptParam *key,
						     const CmdSet_SModule &request,
						     CmdSet_SModule &reply)
{
	// Module requests and replies take the same path as any CmdSet, and the only difference from
	// exchangeRaw is the key.
	return send(handle, context, key, request, reply);
}

template<class Adapter, class Param>
COSRet FPModuleAdapterLink<Adapter, Param>::exchangeRaw(void *handle,
							const _cosDeviceContext *context,
							const CmdSet &request, CmdSet &reply)
{
	// Raw exchanges never pass a key, whatever activeCryptParam holds.
	return send(handle, context, nullptr, request, reply);
}

template<class Adapter, class Param>
COSRet FPModuleAdapterLink<Adapter, Param>::sendOutput(void *handle,
						       const _cosDeviceContext *context,
						       const CmdCryptParam *key,
						       const CmdSet_SModule &request)
{
	if (!adapter_)
		return COS_BASEAPI_INVALID;
	Param param;
	// This sends a request without reading a reply, and sendInput is the matching read-only call.
	// Each builds its own fresh Param.
	return adapter_->sendOutput(device(handle), context, key, nullptr, &param, &request);
}

template<class Adapter, class Param>
COSRet FPModuleAdapterLink<Adapter, Param>::sendInput(void *handle,
						      const _cosDeviceContext *context,
						      const CmdCryptParam *key,
						      CmdSet_SModule &reply)
{
	if (!adapter_)
		return COS_BASEAPI_INVALID;
	Param param;
	return adapter_->sendInput(device(handle), context, key, nullptr, &param, &reply);
}

template<class Adapter, class Param>
COSRet FPModuleAdapterLink<Adapter, Param>::initCommunicateMutex(const unsigned char *path,
								 size_t length)
{
	if (!adapter_)
		return COS_BASEAPI_INVALID;
	return adapter_->initCommunicateMutex(path, length);
}

template<class Adapter, class Param>
CmdCryptParam *FPModuleAdapterLink<Adapter, Param>::activeCryptParam() const
{
	// Without an adapter this returns nullptr rather than an error, as feature() does.
	return adapter_ ? adapter_->getActiveCryptParam() : nullptr;
}

template<class Adapter, class Param>
void FPModuleAdapterLink<Adapter, Param>::setActiveCryptParam(CmdCryptParam *key)
{
	// Without an adapter the setting is silently skipped, as in setFeature.
	if (adapter_)
		adapter_->setActiveCryptParam(key);
}

/* Callers check present() first: there is no record without an adapter. */
template<class Adapter, class Param>
CmdCryptParam &FPModuleAdapterLink<Adapter, Param>::channelCryptParam()
{
	return adapter_->getChannelCryptParam();
}

template<class Adapter, class Param>
COSFeature_FPModule *FPModuleAdapterLink<Adapter, Param>::feature() const
{
	return adapter_ ? featureOf(*adapter_) : nullptr;
}

template<class Adapter, class Param>
void FPModuleAdapterLink<Adapter, Param>::setFeature(COSFeature_FPModule *feature)
{
	if (adapter_)
		attachFeature(*adapter_, feature);
}

// The member templates are defined only in this file, so these four adapter and parameter pairs
// are the only ones other files can link against.
template class FPModuleAdapterLink<BaseAPIEx_WBFKey, ProtocalParam_WBFKey>;
template class FPModuleAdapterLink<BaseAPIEx_HIDKey, ProtocalParam_HIDKey>;
template class FPModuleAdapterLink<BaseAPIEx_HalboModule, ProtocalParam_HalboModule>;
template class FPModuleAdapterLink<BaseAPIEx_SerialFPModule, ProtocalParam_SerialFPModule>;
