/* Common CCID readers: device and reader API over one CCID key adapter. */
#ifndef COSAPI_FACTORY_CORES_CCIDCOMMONCORE_H
#define COSAPI_FACTORY_CORES_CCIDCOMMONCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class CCIDCommonCore : public CommonCore
{
public:
	explicit CCIDCommonCore(_COSAPI_COSTYPE costype);
	~CCIDCommonCore() override;

	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getReaderAPI(ReaderAPI **out) override;
};

#endif
