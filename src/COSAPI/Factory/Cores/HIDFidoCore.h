/* The maker's FIDO keys: a frame pass-through device API over one HID key
 * adapter. */
#ifndef COSAPI_FACTORY_CORES_HIDFIDOCORE_H
#define COSAPI_FACTORY_CORES_HIDFIDOCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class HIDFidoCore : public CommonCore
{
public:
	explicit HIDFidoCore(_COSAPI_COSTYPE costype);
	~HIDFidoCore() override;

	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
