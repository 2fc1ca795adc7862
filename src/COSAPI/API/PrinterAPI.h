/* Printer interface. Every operation takes the connection's DevHandle and the
 * caller's _cosDeviceContext (may be null) as opaque pointers first; the
 * interface answers NOT_SUPPORTED where a class does not override. */
#ifndef COSAPI_API_PRINTERAPI_H
#define COSAPI_API_PRINTERAPI_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPIType.h"

class PrinterAPI
{
public:
	PrinterAPI() = default;
	virtual ~PrinterAPI();

	PrinterAPI(const PrinterAPI &) = delete;
	PrinterAPI &operator=(const PrinterAPI &) = delete;

	virtual COSRet setPrinterConfig(void *handle, void *context, const char *config);
	virtual COSRet getPrinterConfig(void *handle, void *context, char *config, size_t length);
};

#endif
