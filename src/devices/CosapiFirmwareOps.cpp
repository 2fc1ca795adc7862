/*
 * Implements the firmware updater's device calls by passing each straight to its COSAPI function.
 * Unlike CosapiFingerDeviceApi, every call carries the caller's _cosDeviceContext. No state is
 * kept between calls, and these functions impose no order among themselves.
 */
#include "devices/CosapiFirmwareOps.h"

COSRet CosapiFirmwareOps::enumDevice(_cosDeviceContext &context, _COSAPI_ENUM_ELEMENT *elements,
				     size_t *count)
{
	return COSAPI_EnumDevice(&context, elements, count);
}

COSRet CosapiFirmwareOps::connect(const _COSAPI_ENUM_ELEMENT &element,
				  _cosDeviceContext &context, _COSAPIContext **connection)
{
	return COSAPI_Connect(&element, &context, connection);
}

COSRet CosapiFirmwareOps::disconnect(_COSAPIContext *connection, _cosDeviceContext *context)
{
	return COSAPI_DisConnect(connection, context);
}

COSRet CosapiFirmwareOps::getDeviceInfo(_COSAPIContext *connection, _cosDeviceContext &context,
					uint32_t flags, _COSAPI_DevInfo &info)
{
	return COSAPI_GetDeviceInfo(connection, &context, flags, &info);
}

COSRet CosapiFirmwareOps::toLoader(_COSAPIContext *connection, _cosDeviceContext &context,
				   bool newVersion)
{
	// newVersion picks the V2 loader call; both variants get zero for their last two arguments.
	return newVersion ? COSAPI_FPModule_ToLoader_V2(connection, &context, 0, 0)
			  : COSAPI_FPModule_ToLoader(connection, &context, 0, 0);
}

COSRet CosapiFirmwareOps::updateCOS(_COSAPIContext *connection, _cosDeviceContext &context,
				    const uint8_t *image, size_t size,
				    COSAPI_ProgressCallback callback, void *user)
{
	// The progress callback and user pointer go to the library unchanged.
	return COSAPI_FPModule_UpdateCOS(connection, &context, image, size, callback, user);
}

COSRet CosapiFirmwareOps::clearCOS(_COSAPIContext *connection, _cosDeviceContext &context)
{
	return COSAPI_FPModule_ClearCOS(connection, &context);
}

COSRet CosapiFirmwareOps::downloadCOS(_COSAPIContext *connection, _cosDeviceContext &context,
				      const uint8_t *image, size_t size,
				      COSAPI_ProgressCallback callback, void *user)
{
	return COSAPI_FPModule_DownloadCOS(connection, &context, image, size, callback, user);
}
