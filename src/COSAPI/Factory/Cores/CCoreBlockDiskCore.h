/* The crypt-store block disk: device and block APIs over one context-only
 * adapter. */
#ifndef COSAPI_FACTORY_CORES_CCOREBLOCKDISKCORE_H
#define COSAPI_FACTORY_CORES_CCOREBLOCKDISKCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class CCoreBlockDiskCore : public CommonCore
{
public:
	explicit CCoreBlockDiskCore(_COSAPI_COSTYPE costype);
	~CCoreBlockDiskCore() override;

	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getDiskAPI(DiskAPI **out) override;
};

#endif
