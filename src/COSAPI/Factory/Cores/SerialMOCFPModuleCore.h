/* Match-on-chip modules on a serial UART with the secure channel: device,
 * fingerprint and self-test API over one serial module adapter. */
#ifndef COSAPI_FACTORY_CORES_SERIALMOCFPMODULECORE_H
#define COSAPI_FACTORY_CORES_SERIALMOCFPMODULECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SerialMOCFPModuleCore : public CommonCore
{
public:
	explicit SerialMOCFPModuleCore(_COSAPI_COSTYPE costype);
	~SerialMOCFPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
};

#endif
