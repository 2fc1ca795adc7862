/* UART SKF keys of the advanced line behind the vendor-class USB transport,
 * in cascade mode: the device API. */
#ifndef COSAPI_FACTORY_CORES_SKFADVUARTUKEYCORE_H
#define COSAPI_FACTORY_CORES_SKFADVUARTUKEYCORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SKFAdvUartUKeyCore : public CommonCore
{
public:
	explicit SKFAdvUartUKeyCore(_COSAPI_COSTYPE costype);
	~SKFAdvUartUKeyCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getSKFAPI(SKFAPI **out) override;
};

#endif
