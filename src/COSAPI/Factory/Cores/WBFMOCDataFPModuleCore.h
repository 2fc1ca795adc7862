/* Match-on-chip modules with a slot data area on the vendor-class USB
 * transport: device API (boot-loader switch expecting a reply per the reply
 * flag), the self-test API and the UUID-record fingerprint API (LED actions
 * per the LED flag) over one WBF adapter that sleeps after each write and,
 * per the row, waits for an interrupt before each reply. */
#ifndef COSAPI_FACTORY_CORES_WBFMOCDATAFPMODULECORE_H
#define COSAPI_FACTORY_CORES_WBFMOCDATAFPMODULECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class WBFMOCDataFPModuleCore : public CommonCore
{
      public:
	WBFMOCDataFPModuleCore(_COSAPI_COSTYPE costype, uint64_t writeSleepMs, uint8_t replyFlag,
			       uint8_t waitInterrupt, bool ledFlag);
	~WBFMOCDataFPModuleCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;

	uint64_t writeSleepMs() const { return writeSleepMs_; }
	uint8_t replyFlag() const { return replyFlag_; }
	uint8_t waitInterrupt() const { return waitInterrupt_; }
	bool ledFlag() const { return ledFlag_; }

      private:
	uint64_t writeSleepMs_;
	uint8_t replyFlag_;
	uint8_t waitInterrupt_;
	bool ledFlag_;
};

#endif
