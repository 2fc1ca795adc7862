/*
 * Serves a disk running its test firmware. It reports no device information. It connects only by
 * setting up the transport's communication mutex, and it turns a firmware clear into a restart.
 * The restart is a single QXW command sent through the file's own simple-disk adapter; the shared
 * transport is used only at connect.
 */
#include "COSAPI/Disk/DevAPI_FPDiskTestCOS.h"

#include "COSAPI/CommandChannel/BaseAPIEx_LumoKV.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SimpleDisk.h"
#include "COSAPI/CommandChannel/CmdSet_QXW.h"
#include "COSAPI/CommandChannel/ProtocalParam_SimpleDisk.h"
#include "COSAPI/Disk/FPDiskWire.h"

using namespace cosapi::fpdisk;

DevAPI_FPDiskTestCOS::DevAPI_FPDiskTestCOS(BaseAPIEx_LumoKV *transport)
	: transport_(transport), restart_(std::make_unique<BaseAPIEx_SimpleDisk>())
{
}

DevAPI_FPDiskTestCOS::~DevAPI_FPDiskTestCOS() = default;

COSRet DevAPI_FPDiskTestCOS::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = 0;
	return COS_OK;
}

COSRet DevAPI_FPDiskTestCOS::getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI_FPDiskTestCOS::initdevice(void *, void *, const unsigned char *path, size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}

COSRet DevAPI_FPDiskTestCOS::clearCOS(void *handle, void *context, ...)
{
	return reboot(handle, context);
}

COSRet DevAPI_FPDiskTestCOS::reboot(void *handle, void *context)
{
	// Both the shared transport and the restart adapter must exist, even though only the adapter
	// carries the command.
	if (!transport_ || !restart_)
		return COS_BASEAPI_INVALID;
	CmdSet_QXW request;
	// The command carries the restart code and no data, and a compose failure returns before
	// anything reaches the disk.
	COSRet ret = request.compose(kQxwStart, kRestart, sizeof(kRestart), nullptr, 0);
	if (ret != COS_OK)
		return ret;
	ProtocalParam_SimpleDisk param;
	return restart_->sendOutput(static_cast<DevHandle *>(handle),
				    static_cast<const _cosDeviceContext *>(context), nullptr, nullptr,
				    &param, &request);
}
