/* Device API of the Halbo fingerprint module (a module reached as a SCSI
 * disk), without module commands: it reports no device information and
 * passes raw module frames. DevAPI_HalboModule adds the module commands and
 * the secure channel.
 *
 * The adapter belongs to the connection, not to this object. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_HALBOMODULEPURE_H
#define COSAPI_DEVICEAPI_DEVAPI_HALBOMODULEPURE_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/COSDeviceContext.h"

class BaseAPIEx_HalboModule;

class DevAPI_HalboModulePure : public DevAPI
{
public:
	explicit DevAPI_HalboModulePure(BaseAPIEx_HalboModule *transport);
	~DevAPI_HalboModulePure() override;

	/* Mask 0. */
	COSRet getSupportedDevInfo(uint32_t *mask) override;
	/* NOT_SUPPORTED whatever is asked. */
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	/* Read request, length, reply, reply length in/out; see the typed form. */
	COSRet sendCommand(void *handle, void *context, ...) override;

	/* data: a ready module frame (header and body); the framing adds the
	 * CRC. The reply frame (less its CRC) is returned unmapped, always on
	 * the plain channel. A null output asks for the length. */
	COSRet sendCommand(void *handle, void *context, const unsigned char *data, size_t length,
			   unsigned char *output, size_t *outputLength);

protected:
	BaseAPIEx_HalboModule *transport_;
};

#endif
