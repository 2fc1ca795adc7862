/*
 * Base behaviour shared by every Core: the adapter is built once on first use, and each default
 * getter reports OK with a null object.
 */
#include "COSAPI/Factory/CommonCore.h"

CommonCore::CommonCore(_COSAPI_COSTYPE costype) : m_baseAPI(nullptr), m_cosType(costype)
{
}

CommonCore::~CommonCore() = default;

COSRet CommonCore::getBaseAPI(BaseAPIEx **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	// The adapter is cached only after a successful build, so a failed build is retried on the
	// next call. Later calls all get the same pointer, and ownership of it stays with the caller,
	// not the Core.
	if (!m_baseAPI) {
		BaseAPIEx *made = nullptr;
		COSRet ret = getUserBaseAPI(&made);
		if (ret != COS_OK) {
			/* Whatever a failing builder left behind is not handed on. */
			delete made;
			return ret;
		}
		m_baseAPI = made;
	}
	*out = m_baseAPI;
	return COS_OK;
}

COSRet CommonCore::getEWalletAPI(EWalletAPI **out)
{
	// This default applies to every interface a subclass does not override: it returns OK with
	// *out null, which leaves that bundle slot empty.
	return getNullAPI(out);
}

COSRet CommonCore::getFPAPI(FPAPI **out)
{
	return getNullAPI(out);
}

COSRet CommonCore::getAuthAPI(AuthAPI **out)
{
	return getNullAPI(out);
}

COSRet CommonCore::getDevAPI(DevAPI **out)
{
	return getNullAPI(out);
}

COSRet CommonCore::getSKFAPI(SKFAPI **out)
{
	return getNullAPI(out);
}

COSRet CommonCore::getDiskAPI(DiskAPI **out)
{
	return getNullAPI(out);
}

COSRet CommonCore::getTestAPI(TestAPI **out)
{
	return getNullAPI(out);
}

COSRet CommonCore::getReaderAPI(ReaderAPI **out)
{
	return getNullAPI(out);
}

COSRet CommonCore::getNRTBAPI(NRTBAPI **out)
{
	return getNullAPI(out);
}

COSRet CommonCore::getTaxAPI(TaxAPI **out)
{
	return getNullAPI(out);
}

COSRet CommonCore::getPrinterAPI(PrinterAPI **out)
{
	return getNullAPI(out);
}

COSRet CommonCore::getTXNAAPI(TXNAAPI **out)
{
	return getNullAPI(out);
}

COSRet CommonCore::getSPIAPI(SPIAPI **out)
{
	return getNullAPI(out);
}
