/* The type 2 fingerprint disks (partition table writes): sector channel with key A;
 * device, fingerprint, PIN and disk API, each with the row's channel flag
 * (set: their sectors are enciphered). */
#ifndef COSAPI_FACTORY_CORES_FPDISKTYPE2CORE_H
#define COSAPI_FACTORY_CORES_FPDISKTYPE2CORE_H

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/CommonCore.h"

class FPDiskType2Core : public CommonCore
{
public:
	FPDiskType2Core(_COSAPI_COSTYPE costype, bool channelFlag);
	~FPDiskType2Core() override;

	/* The catalogue's maker. */
	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &args);

	COSRet getUserBaseAPI(BaseAPIEx **out) override;
	COSRet getDevAPI(DevAPI **out) override;
	COSRet getFPAPI(FPAPI **out) override;
	COSRet getAuthAPI(AuthAPI **out) override;
	COSRet getDiskAPI(DiskAPI **out) override;

private:
	bool m_channelFlag;
};

#endif
