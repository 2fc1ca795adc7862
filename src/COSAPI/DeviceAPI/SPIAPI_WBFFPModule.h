/* Raw SPI access to a fingerprint sensor through the USB-to-SPI bridge:
 * reset line, chip select, SPI bytes both ways and the interrupt line. Each
 * operation is one bridge command: a write transfer and, where the bridge
 * answers, a read transfer of its status byte and data. */
#ifndef COSAPI_DEVICEAPI_SPIAPI_WBFFPMODULE_H
#define COSAPI_DEVICEAPI_SPIAPI_WBFFPMODULE_H

#include "COSAPI/API/SPIAPI.h"

class BaseAPIEx_USBMockSPI;
class CmdSet_Simplest;
struct DevHandle;
struct _cosDeviceContext;

class SPIAPI_WBFFPModule : public SPIAPI
{
public:
	explicit SPIAPI_WBFFPModule(BaseAPIEx_USBMockSPI *transport);
	~SPIAPI_WBFFPModule() override;

	COSRet sensorSetReset(void *handle, void *context, unsigned char level) override;
	COSRet setCS(void *handle, void *context, unsigned char level) override;
	COSRet spiWrite(void *handle, void *context, const unsigned char *data,
			size_t length) override;
	/* *length: room in data on entry (also the count asked of the bridge),
	 * bytes read on return. A null data pointer only learns the count. */
	COSRet spiRead(void *handle, void *context, unsigned char *data, size_t *length) override;
	COSRet getIntLevel(void *handle, void *context, unsigned char *level) override;

private:
	COSRet writeOnly(void *handle, void *context, const CmdSet_Simplest &request);
	/* Write phase, read phase, then the bridge's status. */
	COSRet exchange(void *handle, void *context, const CmdSet_Simplest &request,
			CmdSet_Simplest &reply);

	BaseAPIEx_USBMockSPI *transport_; /* borrowed from the Core */
};

#endif
