/* Device API of a match-on-host fingerprint module whose images the host G3
 * matcher reads, for the operations that need no channel key. It reports
 * the chip id and takes the version-2 boot-loader switch; its pair of
 * module values comes from its owner (the device type), not the module. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_WBFMOHG3FPMODULEPURE_H
#define COSAPI_DEVICEAPI_DEVAPI_WBFMOHG3FPMODULEPURE_H

#include "COSAPI/DeviceAPI/DevAPI_WBFMOHFPModulePure.h"

class DevAPI_WBFMOHG3FPModulePure : public DevAPI_WBFMOHFPModulePure
{
public:
	static constexpr uint32_t kSupportedDevInfo = 0x369818;

	/* The pair of module values reads second, then first. */
	DevAPI_WBFMOHG3FPModulePure(BaseAPIEx_WBFKey *transport, unsigned long first,
				    unsigned long second);
	~DevAPI_WBFMOHG3FPModulePure() override;

	unsigned long first() const { return first_; }
	unsigned long second() const { return second_; }

protected:
	DevAPI_WBFMOHG3FPModulePure(BaseAPIEx_WBFKey *transport, _COSAPI_COSTYPE costype,
				    unsigned long first, unsigned long second);

private:
	static Profile profileFor(unsigned long first, unsigned long second);

	unsigned long first_;
	unsigned long second_;
};

#endif
