/*
 * Default bodies for both printer operations; each ignores its arguments and returns
 * COS_NOT_SUPPORTED.
 */
#include "COSAPI/API/PrinterAPI.h"

PrinterAPI::~PrinterAPI() = default;

COSRet PrinterAPI::setPrinterConfig(void *, void *, const char *)
{
	return COS_NOT_SUPPORTED;
}

COSRet PrinterAPI::getPrinterConfig(void *, void *, char *, size_t)
{
	return COS_NOT_SUPPORTED;
}
