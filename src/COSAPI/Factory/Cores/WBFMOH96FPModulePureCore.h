/* Match-on-host modules with 96-byte frames on the vendor-class USB
 * transport, plain channel: the device and self-test API, over an adapter that
 * sleeps the row's write sleep after each write. */
#ifndef COSAPI_FACTORY_CORES_WBFMOH96FPMODULEPURECORE_H
#define COSAPI_FACTORY_CORES_WBFMOH96FPMODULEPURECORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class WBFMOH96FPModulePureCore : public CommonCore
{
public:
	WBFMOH96FPModulePureCore(_COSAPI_COSTYPE costype, uint64_t writeSleepMs);
	~WBFMOH96FPModulePureCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getTestAPI(TestAPI **out) override;

	uint64_t writeSleepMs() const { return writeSleepMs_; }

private:
	uint64_t writeSleepMs_;
};

#endif
