/* The second vendor-class USB boot loader: its device API only, over an
 * adapter that sleeps the row's write sleep after each write. */
#ifndef COSAPI_FACTORY_CORES_WBFFPLOADER2CORE_H
#define COSAPI_FACTORY_CORES_WBFFPLOADER2CORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class WBFFPLoader2Core : public CommonCore
{
public:
	WBFFPLoader2Core(_COSAPI_COSTYPE costype, uint64_t writeSleepMs);
	~WBFFPLoader2Core() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;

	uint64_t writeSleepMs() const { return writeSleepMs_; }

private:
	uint64_t writeSleepMs_;
};

#endif
