/*
 * Adapts the fingerprint-disk device API for this model. The channel is always enciphered. Connect
 * does a handshake before opening the channel. The module can be sent to its loader and updated
 * block by block. Updates go through the transport's sendCommand as BinStream frames, one per
 * block that LumoDiskSectors::scanImage finds, and each reply's command and status bytes are
 * turned into a COSRet. The variadic slots accept only the module mode.
 */
#include "COSAPI/Disk/DevAPI_FPDiskQELM.h"

#include <algorithm>
#include <cstdarg>

#include "COSAPI/CommandChannel/CmdControlParam.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/DiskSettings.h"
#include "COSAPI/CommandChannel/ProtocalParam_Lumo.h"
#include "COSAPI/CommandChannel/RecvParser_Velaro.h"
#include "COSAPI/DeviceAPI/DevAPIVarArgs.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/Disk/LumoDiskSectors.h"
#include "COSAPI/Disk/LumoDiskWire.h"

using namespace cosapi::lumodisk;

namespace {

constexpr int kModeModule = 1;

// The result is capped at 100; 300 done of 1200 gives 25. total must not be zero, and the only
// caller passes a length already checked to be non-zero.
unsigned long percent(size_t done, size_t total)
{
	const double p = static_cast<double>(done) / static_cast<double>(total) * 100.0;
	return std::min(100ul, static_cast<unsigned long>(p));
}

} /* namespace */

DevAPI_FPDiskQELM::DevAPI_FPDiskQELM(BaseAPIEx_LumoKV *transport)
	: DevAPI_FPDiskBase(transport, true), simpleDisk_(std::make_unique<BaseAPIEx_SimpleDisk>())
{
}

DevAPI_FPDiskQELM::~DevAPI_FPDiskQELM() = default;

// Path and length are ignored and no communication mutex is set up here, unlike the base
// initdevice. Readiness is checked first, then the channel is opened and a fixed pause follows.
COSRet DevAPI_FPDiskQELM::initdevice(void *handle, void *context, const unsigned char *, size_t)
{
	COSRet ret = handshake(handle, context);
	if (ret != COS_OK)
		return ret;
	ret = connectThirdParty(handle, context);
	if (ret != COS_OK)
		return ret;
	CommUtil_Sleep(kQelmConnectPauseMs);
	return COS_OK;
}

COSRet DevAPI_FPDiskQELM::shuffle(void *, void *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI_FPDiskQELM::writeSerial(void *handle, void *context, const unsigned char *serial,
				      size_t length)
{
	return writeSerialSector(handle, context, serial, length);
}

COSRet DevAPI_FPDiskQELM::writeSN(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	const cosapi::fpdev::DataArgs serial = cosapi::fpdev::readDataArgs(args);
	va_end(args);
	return writeSerial(handle, context, serial.data, serial.length);
}

COSRet DevAPI_FPDiskQELM::fpModuleToLoader(void *handle, void *context)
{
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	const DiskSettings settings = DiskSettings::current();
	// The guard bytes are copied from the settings and zeroed once the command has run, whether or
	// not it succeeded.
	FPDiskLink::Bytes guard(settings.moduleLoaderGuard.begin(), settings.moduleLoaderGuard.end());
	ret = link().command(handle, context, kCmdModuleLoader, guard);
	std::fill(guard.begin(), guard.end(), 0x00);
	if (ret != COS_OK)
		return ret;
	CommUtil_Sleep(kModuleLoaderPauseMs);
	return COS_OK;
}

COSRet DevAPI_FPDiskQELM::toLoader(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	const int mode = cosapi::fpdev::readToLoaderMode(args);
	va_end(args);
	// Any mode other than the module mode is refused.
	if (mode != kModeModule)
		return COS_ARGUMENTBAD;
	return fpModuleToLoader(handle, context);
}

COSRet DevAPI_FPDiskQELM::updateFPModuleCOS(void *handle, void *context,
					    const unsigned char *image, size_t length,
					    COSAPI_ProgressCallback progress, void *user)
{
	// A null image or a zero length is reported as BASEAPI_INVALID, the same as a missing
	// transport.
	if (!link().transport() || !image || !length)
		return COS_BASEAPI_INVALID;
	COSRet ret = ready();
	if (ret != COS_OK)
		return ret;
	/* A broken image is refused whole: no block of it reaches the module. */
	std::vector<LumoDiskSectors::ImageBlock> blocks;
	ret = LumoDiskSectors::scanImage(image, length, blocks);
	if (ret != COS_OK)
		return ret;
	for (const LumoDiskSectors::ImageBlock &block : blocks) {
		// Progress is reported before each block from that block's offset, so the first report is
		// 0 and 100 comes only after the last block.
		if (progress)
			progress(user, percent(block.offset, length));
		CmdSet_BinStream request;
		ret = request.compose(image + block.offset, block.length);
		if (ret != COS_OK)
			return ret;
		CmdSet_BinStream reply;
		if ((ret = reply.resetInData()) != COS_OK)
			return ret;
		ProtocalParam_Lumo param;
		CmdControlParam control;
		control.wait = 1;
		ret = link().transport()->sendCommand(static_cast<DevHandle *>(handle),
						      static_cast<const _cosDeviceContext *>(context),
						      link().channel(), &control, &param, &request,
						      &reply);
		if (ret != COS_OK)
			return ret;
		cosapi::ByteReader reader(reply.getResponseData(), reply.getResponseLength());
		uint8_t command = 0;
		uint8_t status = 0;
		// The reply holds kStreamCommandAt bytes to skip, a command byte, one more skipped byte
		// and then the status byte. A shorter reply is invalid.
		if (!reader.skip(kStreamCommandAt) || !reader.u8(command) || !reader.skip(1) ||
		    !reader.u8(status))
			return COS_RECEIVE_DATA_INVALID;
		ret = RecvParser_Velaro::receiveData2COSRet(command, status);
		if (ret != COS_OK)
			return ret;
	}
	if (progress)
		progress(user, 100);
	return COS_OK;
}

COSRet DevAPI_FPDiskQELM::updateCOS(void *handle, void *context, ...)
{
	va_list args;
	va_start(args, context);
	const unsigned char *image = va_arg(args, const unsigned char *);
	const size_t length = va_arg(args, size_t);
	COSAPI_ProgressCallback progress = va_arg(args, COSAPI_ProgressCallback);
	void *user = va_arg(args, void *);
	// The mode comes last among the arguments, after the progress callback and its user pointer.
	const int mode = va_arg(args, int);
	va_end(args);
	if (mode != kModeModule)
		return COS_ARGUMENTBAD;
	return updateFPModuleCOS(handle, context, image, length, progress, user);
}
