/*
 * Resets the card in a CCID reader. Warm and cold resets share one path: it copies the caller's
 * context into a device-I/O context, sets the reset option, and sends an empty command straight
 * through DeviceIo. The reset answer lands in the caller's atr buffer. The slot is ignored, and
 * power on/off and APDU exchange are NOT_SUPPORTED.
 */
#include "COSAPI/DeviceAPI/ReaderAPI_CCIDCommon.h"

#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/BaseAPIEx_CCIDKey.h"
#include "COSAPI/DeviceAPI/CCIDReaderWire.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

ReaderAPI_CCIDCommon::ReaderAPI_CCIDCommon(BaseAPIEx_CCIDKey *transport) : transport_(transport)
{
}

ReaderAPI_CCIDCommon::~ReaderAPI_CCIDCommon() = default;

COSRet ReaderAPI_CCIDCommon::powerOn(void *, void *, uint64_t, unsigned char *, size_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet ReaderAPI_CCIDCommon::powerOff(void *, void *, uint64_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet ReaderAPI_CCIDCommon::sendAPDU(void *, void *, uint64_t, const unsigned char *, size_t,
				      unsigned char *, size_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet ReaderAPI_CCIDCommon::warmReset(void *handle, void *context, uint64_t,
				       unsigned char *atr, size_t *length)
{
	return reset(handle, context, cosapi::ccidreader::kOptionWarmReset, atr, length);
}

COSRet ReaderAPI_CCIDCommon::coldReset(void *handle, void *context, uint64_t,
				       unsigned char *atr, size_t *length)
{
	return reset(handle, context, cosapi::ccidreader::kOptionColdReset, atr, length);
}

COSRet ReaderAPI_CCIDCommon::reset(void *handle, void *context, uint32_t option,
				   unsigned char *atr, size_t *length)
{
	// transport_ is only checked for null; the reset itself goes through DeviceIo and never calls
	// it.
	if (!transport_)
		return COS_BASEAPI_INVALID;
	if (!length)
		return COS_ARGUMENTBAD;
	_deviceContext ctx;
	COSRet ret = BaseAPIEx::init_devctx(static_cast<const _cosDeviceContext *>(context), &ctx);
	if (ret != COS_OK)
		return ret;
	// The option is set after init_devctx, so it overrides whatever option the copy carried.
	ctx.option = option;
	DeviceIoRet io = DeviceIo_SendCmd_Ex(static_cast<DevHandle *>(handle), &ctx, nullptr, 0,
					     atr, length);
	// DEVIO_OK maps straight to COS_OK; every other device-I/O code goes through the common
	// converter.
	return io == DEVIO_OK ? COS_OK : COSCommon_DeviceIoRetConvert(io);
}
