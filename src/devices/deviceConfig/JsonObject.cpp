/*
 * Sections that do not override parseJson report COS_NOT_SUPPORTED.
 */
#include "devices/deviceConfig/JsonObject.h"

COSRet JsonObject::parseJson(const char *)
{
	return COS_NOT_SUPPORTED;
}
