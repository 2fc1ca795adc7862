/*
 * Reads updateCOS's variadic tail into UpdateArgs, rejects any selector other than the module
 * update, and passes image, length, callback and user pointer on to the loader's own
 * updateFPModuleCOS. downloadReady is the shared check a download runs first.
 */
#include "COSAPI/DeviceAPI/Loader/LoaderDevAPI.h"

#include <cstdarg>

#include "COSAPI/DeviceAPI/Loader/LoaderArgs.h"
#include "COSAPI/DeviceAPI/Loader/LoaderWire.h"

namespace cosapi {
namespace loader {

COSRet LoaderDevAPI::updateCOS(void *handle, void *context, ...)
{
	va_list list;
	va_start(list, context);
	// The list is ended right after this read, so every tail value must be copied into args here.
	const UpdateArgs args = UpdateArgs::read(list);
	va_end(list);
	if (args.selector != loaderwire::kUpdateSelector)
		return COS_ARGUMENTBAD;
	return updateFPModuleCOS(handle, context, args.image, args.length, args.callback,
				 args.user);
}

COSRet LoaderDevAPI::downloadReady(const void *transport, const void *parser,
				   const unsigned char *image, size_t length)
{
	// The parser is checked first, so when both are missing the result is RECVPARSER_INVALID. A
	// null image with length 0 passes as an empty download.
	if (!parser)
		return COS_RECVPARSER_INVALID;
	if (!transport)
		return COS_BASEAPI_INVALID;
	if (!image && length)
		return COS_ARGUMENTBAD;
	return COS_OK;
}

} /* namespace loader */
} /* namespace cosapi */
