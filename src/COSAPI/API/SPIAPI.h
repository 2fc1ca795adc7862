/* SPI-bridge interface. Every operation takes the connection's DevHandle and the
 * caller's _cosDeviceContext (may be null) as opaque pointers first; every
 * implementing class provides all of them. */
#ifndef COSAPI_API_SPIAPI_H
#define COSAPI_API_SPIAPI_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPIType.h"

class SPIAPI
{
public:
	SPIAPI() = default;
	virtual ~SPIAPI();

	SPIAPI(const SPIAPI &) = delete;
	SPIAPI &operator=(const SPIAPI &) = delete;

	virtual COSRet sensorSetReset(void *handle, void *context, unsigned char level) = 0;
	virtual COSRet setCS(void *handle, void *context, unsigned char level) = 0;
	virtual COSRet spiWrite(void *handle, void *context, const unsigned char *data,
			size_t length) = 0;
	virtual COSRet spiRead(void *handle, void *context, unsigned char *data,
			size_t *length) = 0;
	virtual COSRet getIntLevel(void *handle, void *context, unsigned char *level) = 0;
};

#endif
