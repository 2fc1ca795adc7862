/* UART SKF keys behind the vendor-class USB transport, in cascade mode: the device API. */
#ifndef COSAPI_FACTORY_CORES_SKFUARTUKEYCORE_H
#define COSAPI_FACTORY_CORES_SKFUARTUKEYCORE_H

#include <cstdint>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class SKFUartUKeyCore : public CommonCore
{
public:
	explicit SKFUartUKeyCore(_COSAPI_COSTYPE costype);
	~SKFUartUKeyCore() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getSKFAPI(SKFAPI **out) override;
};

#endif
