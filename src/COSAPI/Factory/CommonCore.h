/* The builder of one connection's bundle: one subclass per device-type
 * family says which transport adapter and which API objects a device type
 * gets. A Core lives only inside one COSFactory::getCOSInstance call; it
 * builds the adapter once, on first use, and never owns it. */
#ifndef COSAPI_FACTORY_COMMONCORE_H
#define COSAPI_FACTORY_COMMONCORE_H

#include <utility>

#include "COSAPI/API/AuthAPI.h"
#include "COSAPI/API/DevAPI.h"
#include "COSAPI/API/DiskAPI.h"
#include "COSAPI/API/EWalletAPI.h"
#include "COSAPI/API/FPAPI.h"
#include "COSAPI/API/NRTBAPI.h"
#include "COSAPI/API/PrinterAPI.h"
#include "COSAPI/API/ReaderAPI.h"
#include "COSAPI/API/SKFAPI.h"
#include "COSAPI/API/SPIAPI.h"
#include "COSAPI/API/TXNAAPI.h"
#include "COSAPI/API/TaxAPI.h"
#include "COSAPI/API/TestAPI.h"
#include "COSAPI/BaseAPIEx.h"
#include "COSAPI/COSAPIType.h"

class CommonCore
{
public:
	explicit CommonCore(_COSAPI_COSTYPE costype);
	/* Frees only the Core's own fields, never the adapter. */
	virtual ~CommonCore();

	CommonCore(const CommonCore &) = delete;
	CommonCore &operator=(const CommonCore &) = delete;

	/* A new adapter of the Core's adapter class. */
	virtual COSRet getUserBaseAPI(BaseAPIEx **out) = 0;
	/* A new API object, or null for an interface the Core does not offer. */
	virtual COSRet getEWalletAPI(EWalletAPI **out);
	virtual COSRet getFPAPI(FPAPI **out);
	virtual COSRet getAuthAPI(AuthAPI **out);
	virtual COSRet getDevAPI(DevAPI **out);
	virtual COSRet getSKFAPI(SKFAPI **out);
	virtual COSRet getDiskAPI(DiskAPI **out);
	virtual COSRet getTestAPI(TestAPI **out);
	virtual COSRet getReaderAPI(ReaderAPI **out);
	virtual COSRet getNRTBAPI(NRTBAPI **out);
	virtual COSRet getTaxAPI(TaxAPI **out);
	virtual COSRet getPrinterAPI(PrinterAPI **out);
	virtual COSRet getTXNAAPI(TXNAAPI **out);
	virtual COSRet getSPIAPI(SPIAPI **out);

	/* The Core's adapter, built by getUserBaseAPI on first use and the same
	 * for every later call. */
	COSRet getBaseAPI(BaseAPIEx **out);

	_COSAPI_COSTYPE cosType() const { return m_cosType; }

protected:
	template<class T>
	static COSRet getNullAPI(T **out)
	{
		if (!out)
			return COS_ARGUMENTBAD;
		*out = nullptr;
		return COS_OK;
	}

	/* The getter pattern: an Impl built on the Core's adapter (as the
	 * Adapter class the Core built) and the extra arguments. If the adapter
	 * cannot be had, an object already in *out is deleted. */
	template<class Adapter, class Impl, class Api, class... Args>
	COSRet makeAPI(Api **out, Args &&...args)
	{
		if (!out)
			return COS_ARGUMENTBAD;
		BaseAPIEx *adapter = nullptr;
		COSRet ret = getBaseAPI(&adapter);
		if (ret != COS_OK) {
			delete *out;
			*out = nullptr;
			return ret;
		}
		*out = new Impl(static_cast<Adapter *>(adapter), std::forward<Args>(args)...);
		return COS_OK;
	}

private:
	BaseAPIEx *m_baseAPI;
	_COSAPI_COSTYPE m_cosType;
};

#endif
