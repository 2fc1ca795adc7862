/* The maker's HID multi-card reader: device and reader API over one HID key
 * adapter. */
#ifndef COSAPI_FACTORY_CORES_HIDMULTICARDCORE_H
#define COSAPI_FACTORY_CORES_HIDMULTICARDCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class HIDMultiCardCore : public CommonCore
{
public:
	explicit HIDMultiCardCore(_COSAPI_COSTYPE costype);
	~HIDMultiCardCore() override;

	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getReaderAPI(ReaderAPI **out) override;
};

#endif
