/*
 * Builds the shared body of the match-on-host serial device APIs. The constructor creates the
 * status parser and feature decoder, lends them to ops_ and stores the family's fixed module
 * values. Every other method either answers from kSupportedDevInfo or routes through ops_.
 */
#include "COSAPI/DeviceAPI/SerialFPModuleDevAPI.h"

#include "COSAPI/DeviceAPI/SerialFPModuleDevCmd.h"

using namespace cosapi::fpdev;
using namespace cosapi::fpdev::serial;

SerialFPModuleDevAPI::SerialFPModuleDevAPI(BaseAPIEx_SerialFPModule *transport,
					   const SerialFPModuleProfile &profile,
					   uint32_t firstModuleValue, uint32_t secondModuleValue)
	: SerialFPModuleLoaderSwitch(transport, profile),
	  parser_(std::make_unique<RecvParser_SModule>()),
	  feature_(std::make_unique<COSFeature_FPModule>())
{
	// parser_ and feature_ own these objects, and ops_ only holds raw pointers to them. Without
	// these two calls, ops_ answers COS_RECVPARSER_INVALID.
	ops_.setParser(parser_.get());
	ops_.setFeature(feature_.get());
	ops_.setModuleValues(firstModuleValue, secondModuleValue);
}

/* The transport may already be gone: nothing here touches it. */
SerialFPModuleDevAPI::~SerialFPModuleDevAPI() = default;

COSRet SerialFPModuleDevAPI::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = kSupportedDevInfo;
	return COS_OK;
}

COSRet SerialFPModuleDevAPI::getDeviceInfo(void *handle, void *context, uint32_t flags,
						     _COSAPI_DevInfo *info)
{
	uint32_t mask = 0;
	COSRet ret = getSupportedDevInfo(&mask);
	if (ret != COS_OK)
		return ret;
	// The mask limits the request. Any flag outside kSupportedDevInfo comes back COS_NOT_SUPPORTED
	// from ops_ before any exchange runs.
	return ops_.getDeviceInfo(handle, context, flags, info, mask);
}

COSRet SerialFPModuleDevAPI::clearCOS(void *handle, void *context, ...)
{
	// The variadic arguments are not read.
	return clearUserCOS(handle, context);
}

COSRet SerialFPModuleDevAPI::clearUserCOS(void *handle, void *context)
{
	return ops_.clearUserCOS(handle, context);
}
