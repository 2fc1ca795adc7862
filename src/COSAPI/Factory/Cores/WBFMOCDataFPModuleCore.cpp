/*
 * Builds the data-area match-on-chip core from four values in the catalogue row. The write sleep
 * and the wait-interrupt byte configure the adapter made by getUserBaseAPI, the reply flag goes to
 * the device API, and the LED flag goes to the fingerprint API. Each value is copied at
 * construction and never changes afterwards.
 */
#include "COSAPI/Factory/Cores/WBFMOCDataFPModuleCore.h"

#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOCFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCDataFPModule.h"

WBFMOCDataFPModuleCore::WBFMOCDataFPModuleCore(_COSAPI_COSTYPE costype, uint64_t writeSleepMs,
					       uint8_t replyFlag, uint8_t waitInterrupt,
					       bool ledFlag)
    : CommonCore(costype), writeSleepMs_(writeSleepMs), replyFlag_(replyFlag),
      waitInterrupt_(waitInterrupt), ledFlag_(ledFlag)
{
}

WBFMOCDataFPModuleCore::~WBFMOCDataFPModuleCore() = default;

// Copies the four row fields this core uses; any other CoreArgs fields are ignored.
CommonCore *WBFMOCDataFPModuleCore::make(_COSAPI_COSTYPE costype, const CoreArgs &args)
{
	return new WBFMOCDataFPModuleCore(costype, args.writeSleepMs, args.replyFlag,
					  args.waitInterrupt, args.ledFlag);
}

COSRet WBFMOCDataFPModuleCore::getUserBaseAPI(BaseAPIEx **out)
{
	// A null out returns COS_ARGUMENTBAD before the adapter is allocated.
	if (!out)
		return COS_ARGUMENTBAD;
	auto *adapter = new BaseAPIEx_WBFKey(writeSleepMs_);
	// Any nonzero byte turns the wait on; for example, 2 yields true and 0 yields false. The
	// option is set before the adapter is handed out, so callers see it already configured.
	adapter->set_wait_interrupt_before_input(waitInterrupt_ != 0);
	*out = adapter;
	return COS_OK;
}

COSRet WBFMOCDataFPModuleCore::getDevAPI(DevAPI **out)
{
	// The reply flag is passed unchanged as a byte, after the COS type.
	return makeAPI<BaseAPIEx_WBFKey, DevAPI_WBFMOCFPModule>(out, cosType(), replyFlag_);
}

COSRet WBFMOCDataFPModuleCore::getFPAPI(FPAPI **out)
{
	// Only the fingerprint API receives the LED flag.
	return makeAPI<BaseAPIEx_WBFKey, FPAPI_WBFMOCDataFPModule>(out, ledFlag_);
}

COSRet WBFMOCDataFPModuleCore::getTestAPI(TestAPI **out)
{
	return makeAPI<BaseAPIEx_WBFKey, TestAPI_WBFFPModule>(out);
}
