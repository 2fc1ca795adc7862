/* Data-area match-on-chip modules on a serial UART that answer state queries
 * only when they have something to report: device API, self-test API and the
 * background-polling UUID-record fingerprint API over one serial module
 * adapter. */
#ifndef COSAPI_FACTORY_CORES_SERIALMOCDATAADVFPMODULECORE_H
#define COSAPI_FACTORY_CORES_SERIALMOCDATAADVFPMODULECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SerialMOCDataAdvFPModuleCore : public CommonCore
{
      public:
	explicit SerialMOCDataAdvFPModuleCore(_COSAPI_COSTYPE costype);
	~SerialMOCDataAdvFPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;
};

#endif
