/* The HID keyboard: the key device API only, over an adapter that never
 * reads the trailing extra report. */
#ifndef COSAPI_FACTORY_CORES_HIDKEYBOARDCORE_H
#define COSAPI_FACTORY_CORES_HIDKEYBOARDCORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class HIDKeyboardCore : public CommonCore
{
public:
	explicit HIDKeyboardCore(_COSAPI_COSTYPE costype);
	~HIDKeyboardCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
};

#endif
