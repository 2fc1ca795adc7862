/*
 * Wires a match-on-chip module core to its API objects. Each getter goes through CommonCore's
 * makeAPI template, naming BaseAPIEx_WBFKey as the adapter type and the concrete device,
 * fingerprint, self-test or TXNA class. The device API alone also receives the core's cos type.
 * make gives the catalogue a way to build the core from a cos type, and ignores the CoreArgs.
 */
#include "COSAPI/Factory/Cores/WBFTXNAMOCFPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOCFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"
#include "COSAPI/DeviceAPI/TXNAAPI_WBFMOH160FPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCFPModule.h"

WBFTXNAMOCFPModuleCore::WBFTXNAMOCFPModuleCore(_COSAPI_COSTYPE costype) : CommonCore(costype)
{
}

WBFTXNAMOCFPModuleCore::~WBFTXNAMOCFPModuleCore() = default;

CommonCore *WBFTXNAMOCFPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &)
{
	return new WBFTXNAMOCFPModuleCore(costype);
}

COSRet WBFTXNAMOCFPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out is refused before anything is allocated. Otherwise the caller receives a newly
	// made adapter.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = new BaseAPIEx_WBFKey();
	return COS_OK;
}

COSRet WBFTXNAMOCFPModuleCore::getDevAPI(DevAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_WBFMOCFPModule>(out, cosType());
}

COSRet WBFTXNAMOCFPModuleCore::getFPAPI(FPAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, FPAPI_WBFMOCFPModule>(out);
}

COSRet WBFTXNAMOCFPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, TestAPI_WBFFPModule>(out);
}

COSRet WBFTXNAMOCFPModuleCore::getTXNAAPI(TXNAAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, TXNAAPI_WBFMOH160FPModule>(out);
}
