/* Match-on-chip modules on a serial UART that answer state queries only when
 * they have something to report: device API, self-test API and the
 * background-polling fingerprint API over one serial module adapter that,
 * per the row, wakes the module with the low-power prefix before each frame. */
#ifndef COSAPI_FACTORY_CORES_SERIALMOCADVFPMODULECORE_H
#define COSAPI_FACTORY_CORES_SERIALMOCADVFPMODULECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SerialMOCAdvFPModuleCore : public CommonCore
{
      public:
	SerialMOCAdvFPModuleCore(_COSAPI_COSTYPE costype, bool lowPowerPrefix);
	~SerialMOCAdvFPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;

	bool lowPowerPrefix() const { return lowPowerPrefix_; }

      private:
	bool lowPowerPrefix_;
};

#endif
