/*
 * Default bodies for the device interface. Most operations answer COS_NOT_SUPPORTED without
 * touching their arguments, and initdevice answers OK doing nothing. uninitdevice is the one that
 * does I/O: it closes the connection through DeviceIo_DisConnect_Ex, passing the caller's context
 * converted for the I/O layer. requestedInfoSupported and infoRequestReady give getDeviceInfo
 * overrides a shared order of argument checks that ends with the class's own getSupportedDevInfo
 * mask.
 */
#include "COSAPI/API/DevAPI.h"

#include "COSAPI/COSCommon.h"
#include "COSAPI/BaseAPIEx.h"

DevAPI::~DevAPI() = default;

COSRet DevAPI::formatDevice(void *, void *, unsigned char, const unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI::signWithSM2(void *, void *, const unsigned char *, size_t, unsigned char *,
			   size_t *)
{
	return COS_NOT_SUPPORTED;
}

// Unlike its neighbours this answers OK, and it ignores handle, context and path.
COSRet DevAPI::initdevice(void *, void *, const unsigned char *, size_t)
{
	return COS_OK;
}

COSRet DevAPI::uninitdevice(void *handle, void *context)
{
	/* The I/O layer's view of the caller's context; none stays none. */
	_deviceContext devctx;
	_deviceContext *io = nullptr;
	// A null context leaves io null, so the I/O layer gets no context rather than an empty one.
	if (context) {
		// devctx lives on this frame, so its address is valid only for the disconnect call below.
		BaseAPIEx::init_devctx(static_cast<const _cosDeviceContext *>(context), &devctx);
		io = &devctx;
	}
	DeviceIoRet ret = DeviceIo_DisConnect_Ex(static_cast<DevHandle *>(handle), io);
	// DEVIO_OK maps straight to COS_OK; any other code goes through COSCommon_DeviceIoRetConvert.
	return ret == DEVIO_OK ? COS_OK : COSCommon_DeviceIoRetConvert(ret);
}

// The variadic stubs read none of their trailing arguments, so any argument list gets
// NOT_SUPPORTED.
COSRet DevAPI::clearCOS(void *, void *, ...)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI::downloadCOS(void *, void *, ...)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI::updateCOS(void *, void *, ...)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI::toLoader(void *, void *, ...)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI::getChallenge(void *, void *, unsigned char *, size_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI::externalAuth(void *, void *, ...)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI::writeISO(void *, void *, ...)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI::readISO(void *, void *, ...)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI::writeSN(void *, void *, ...)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI::switchSerialParameter(void *, void *, uint32_t, unsigned char, unsigned char,
				     unsigned char, unsigned char)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI::setCommCryptKey(void *, void *, const unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI::importCommCryptKey(void *, void *, const unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI::sendCommand(void *, void *, ...)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI::sendCommandEx(void *, void *, _COSAPI_CMDSET_TYPE, ...)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI::shuffle(void *, void *)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI::setUSBSelectiveSuspend(void *, void *, uint64_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI::setBaseAddress(void *, void *, uint32_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI::controlLED(void *, void *, uint32_t, uint32_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet DevAPI::requestedInfoSupported(uint32_t flags, const _COSAPI_DevInfo *info)
{
	if (!info)
		return COS_ARGUMENTBAD;
	uint32_t mask = 0;
	// A failure from the class's mask query is returned unchanged.
	COSRet ret = getSupportedDevInfo(&mask);
	if (ret != COS_OK)
		return ret;
	// Any requested bit outside the mask fails. With mask 0x3 and flags 0x5, flags & ~mask is 0x4,
	// giving NOT_SUPPORTED; with flags 0x1 it is 0, giving OK.
	return (flags & ~mask) ? COS_NOT_SUPPORTED : COS_OK;
}

COSRet DevAPI::infoRequestReady(const void *transport, const void *parser, uint32_t flags,
				const _COSAPI_DevInfo *info)
{
	// The checks run transport, then parser, then the info checks, so when several faults are
	// present the first one in this order picks the code.
	if (!transport)
		return COS_BASEAPI_INVALID;
	if (!parser)
		return COS_RECVPARSER_INVALID;
	return requestedInfoSupported(flags, info);
}
