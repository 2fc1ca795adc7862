#include "COSAPI/Factory/COSCoreCatalogue.h"

#include <initializer_list>
#include <map>
#include <mutex>

#include "COSAPI/Factory/COSCoreCatalogueSeam.h"
#include "COSAPI/Factory/Cores/FPDiskAlcorCore.h"
#include "COSAPI/Factory/Cores/FPDiskQELMCore.h"
#include "COSAPI/Factory/Cores/FPDiskLoaderCore.h"
#include "COSAPI/Factory/Cores/FPDiskTestCOSCore.h"
#include "COSAPI/Factory/Cores/FPDiskType1Core.h"
#include "COSAPI/Factory/Cores/FPDiskType2Core.h"
#include "COSAPI/Factory/Cores/FPDiskType3Core.h"
#include "COSAPI/Factory/Cores/FPModuleCore.h"
#include "COSAPI/Factory/Cores/HBHomeCore.h"
#include "COSAPI/Factory/Cores/HBHomeUKeyCore.h"
#include "COSAPI/Factory/Cores/HIDFPModulePureCore.h"
#include "COSAPI/Factory/Cores/HIDKeyboardCore.h"
#include "COSAPI/Factory/Cores/HIDLegacyKeyCore.h"
#include "COSAPI/Factory/Cores/HIDMOCFPModuleCore.h"
#include "COSAPI/Factory/Cores/HIDTXNAMOCFPModuleCore.h"
#include "COSAPI/Factory/Cores/LumoDiskCore.h"
#include "COSAPI/Factory/Cores/MassHalboM431Core.h"
#include "COSAPI/Factory/Cores/MassHalboM431PureCore.h"
#include "COSAPI/Factory/Cores/Safe2DiskCore.h"
#include "COSAPI/Factory/Cores/SafeDiskCore.h"
#include "COSAPI/Factory/Cores/SerialFPModulePureCore.h"
#include "COSAPI/Factory/Cores/SerialMOCAdvFPModuleCore.h"
#include "COSAPI/Factory/Cores/SerialMOCDataAdvFPModuleCore.h"
#include "COSAPI/Factory/Cores/SerialMOCFPModuleCore.h"
#include "COSAPI/Factory/Cores/TaxDiskCore.h"
#include "COSAPI/Factory/Cores/WBFFPLoader2Core.h"
#include "COSAPI/Factory/Cores/WBFFPLoaderCore.h"
#include "COSAPI/Factory/Cores/WBFMOCAdvFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOCDataAdvFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOCDataFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOCFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOCFPModulePureCore.h"
#include "COSAPI/Factory/Cores/WBFMOCSecureFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOH160FPModulePureCore.h"
#include "COSAPI/Factory/Cores/WBFMOH96FPModulePureCore.h"
#include "COSAPI/Factory/Cores/WBFMOHFPModulePureCore.h"
#include "COSAPI/Factory/Cores/WBFMOSFPModulePureCore.h"
#include "COSAPI/Factory/Cores/WBFTXNAMOCFPModuleCore.h"
#include "COSAPI/Factory/Cores/USBMockSPICore.h"

namespace {

/* The fingerprint disks whose sectors travel enciphered. */
CoreArgs channelFlagSet()
{
	CoreArgs args;
	args.channelFlag = true;
	return args;
}
const CoreArgs kChannelFlagSet = channelFlagSet();

/* One row per device type that has a Core: the device type, the maker of
 * its Core and the fixed arguments ({ 10 }: the adapter sleeps 10 ms after
 * each write). The rows arrive together with their Core classes; a device
 * type without a row answers NOT_SUPPORTED. */
const std::initializer_list<CoreRow> kCoreRows = {
	{ 7, &HBHomeCore::make, {} },
	{ 13, &LumoDiskCore::make, {} },
	{ 14, &LumoDiskCore::make, {} },
	{ 15, &LumoDiskCore::make, {} },
	{ 16, &FPModuleCore::make, {} },
	{ 17, &FPDiskQELMCore::make, {} },
	{ 19, &SafeDiskCore::make, {} },
	{ 20, &SerialMOCFPModuleCore::make, {} },
	{ 22, &FPDiskType1Core::make, kChannelFlagSet },
	{ 23, &FPDiskLoaderCore::make, {} },
	{ 24, &HIDMOCFPModuleCore::make, {} },
	{ 26, &FPDiskTestCOSCore::make, {} },
	{ 29, &FPDiskType2Core::make, kChannelFlagSet },
	{ 30, &FPDiskType3Core::make, kChannelFlagSet },
	{ 33, &MassHalboM431Core::make, {} },
	{ 36, &HIDMOCFPModuleCore::make, {} },
	{ 40, &HBHomeUKeyCore::make, {} },
	{ 41, &HIDKeyboardCore::make, {} },
	{ 45, &HIDFPModulePureCore::make, {} },
	{ 46, &MassHalboM431PureCore::make, {} },
	{ 47, &SerialFPModulePureCore::make, {} },
	{ 48, &HIDMOCFPModuleCore::make, {} },
	{ 50, &SafeDiskCore::make, {} },
	{ 51, &HIDMOCFPModuleCore::make, {} },
	{ 53, &HIDMOCFPModuleCore::make, {} },
	{ 56, &WBFMOCFPModuleCore::make, {} },
	{ 58, &HIDMOCFPModuleCore::make, {} },
	{ 59, &TaxDiskCore::make, {} },
	{ 61, &HIDMOCFPModuleCore::make, {} },
	{ 62, &WBFMOSFPModulePureCore::make, {} },
	{ 66, &HIDMOCFPModuleCore::make, {} },
	{ 70, &HIDLegacyKeyCore::make, {} },
	{ 71, &HIDMOCFPModuleCore::make, {} },
	{ 76, &WBFMOSFPModulePureCore::make, {} },
	{ 78, &WBFMOSFPModulePureCore::make, {} },
	{ 79, &WBFMOCFPModuleCore::make, {} },
	{ 80, &WBFMOCFPModuleCore::make, {} },
	{ 82, &WBFMOCFPModuleCore::make, {} },
	{ 84, &WBFMOCFPModuleCore::make, {} },
	{ 85, &WBFMOCFPModuleCore::make, {} },
	{ 87, &WBFMOCFPModuleCore::make, {} },
	{ 89, &WBFMOCFPModuleCore::make, {} },
	{ 92, &WBFMOCFPModuleCore::make, {} },
	{ 94, &WBFMOH160FPModulePureCore::make, {} },
	{ 96, &WBFMOH160FPModulePureCore::make, {} },
	{ 98, &WBFMOSFPModulePureCore::make, {} },
	{ 100, &WBFMOSFPModulePureCore::make, {} },
	{ 103, &WBFFPLoaderCore::make, {} },
	{ 104, &WBFMOCFPModuleCore::make, {} },
	{ 107, &WBFMOH160FPModulePureCore::make, {} },
	{ 108, &WBFMOHFPModulePureCore::make, {} },
	{ 110, &WBFMOH96FPModulePureCore::make, {} },
	{ 111, &HIDMOCFPModuleCore::make, {} },
	{ 112, &HIDMOCFPModuleCore::make, {} },
	{ 113, &WBFMOCFPModuleCore::make, {} },
	{ 115, &WBFMOH96FPModulePureCore::make, {} },
	{ 117, &WBFMOCFPModuleCore::make, {} },
	{ 119, &WBFMOH160FPModulePureCore::make, {} },
	{ 120, &WBFMOCFPModuleCore::make, {} },
	{ 122, &WBFMOH160FPModulePureCore::make, {} },
	{ 124, &WBFMOCFPModuleCore::make, {} },
	{ 126, &WBFMOH160FPModulePureCore::make, {} },
	{ 127, &WBFMOCFPModuleCore::make, {} },
	{ 128, &WBFMOCFPModulePureCore::make, {} },
	{ 130, &WBFMOHFPModulePureCore::make, {} },
	{ 131, &HIDFPModulePureCore::make, {} },
	{ 132, &WBFTXNAMOCFPModuleCore::make, {} },
	{ 136, &HIDTXNAMOCFPModuleCore::make, {} },
	{ 137, &WBFMOH160FPModulePureCore::make, {} },
	{ 139, &WBFMOHFPModulePureCore::make, {} },
	{ 141, &USBMockSPICore::make, {} },
	{ 148, &WBFMOCFPModulePureCore::make, {} },
	{ 149, &WBFMOCFPModuleCore::make, {} },
	{ 150, &WBFMOCFPModuleCore::make, {} },
	{ 151, &WBFMOCFPModulePureCore::make, {} },
	{ 164, &WBFMOHFPModulePureCore::make, {} },
	{ 165, &WBFTXNAMOCFPModuleCore::make, {} },
	{ 170, &WBFMOH160FPModulePureCore::make, {} },
	{ 172, &WBFMOCFPModuleCore::make, { 10 } },
	{ 175, &Safe2DiskCore::make, {} },
	{ 176, &WBFMOCFPModuleCore::make, {} },
	{ 177, &FPDiskAlcorCore::make, {} },
	{ 178, &WBFMOCFPModuleCore::make, {} },
	{ 182, &WBFMOH96FPModulePureCore::make, {} },
	{ 185, &WBFFPLoader2Core::make, { 1 } },
	{ 187, &WBFMOH96FPModulePureCore::make, { 32 } },
	{ 189, &WBFFPLoader2Core::make, { 1 } },
	{ 190, &WBFMOCFPModuleCore::make, {} },
	{ 192, &WBFMOH160FPModulePureCore::make, {} },
	{ 194, &WBFMOCDataFPModuleCore::make, { 10 } },
	{ 198, &WBFMOCDataFPModuleCore::make, { 10 } },
	{ 199, &WBFMOH96FPModulePureCore::make, { 10 } },
	{ 200, &WBFFPLoader2Core::make, { 1 } },
	{ 202, &WBFMOCDataFPModuleCore::make, { 10 } },
	{ 203, &WBFMOH160FPModulePureCore::make, {} },
	{ 204, &WBFFPLoader2Core::make, { 1 } },
	{ 205, &WBFMOCSecureFPModuleCore::make, { 10 } },
	{ 206, &WBFMOCSecureFPModuleCore::make, { 10 } },
	{ 209, &WBFMOCDataAdvFPModuleCore::make, { 10 } },
	{ 211, &SerialMOCDataAdvFPModuleCore::make, {} },
	{ 214, &SerialMOCAdvFPModuleCore::make, {} },
	{ 215, &WBFMOCAdvFPModuleCore::make, {} },
	{ 216, &SerialMOCAdvFPModuleCore::make, { 0, 0, 0, false, false, true } },
	{ 223, &WBFMOCFPModuleCore::make, {} },
	{ 225, &WBFMOCDataFPModuleCore::make, { 10, 0, 1 } },
	{ 226, &WBFMOCSecureFPModuleCore::make, { 10 } },
	{ 230, &WBFMOCFPModuleCore::make, {} },
	{ 232, &WBFMOCDataFPModuleCore::make, { 10, 0, 0, true } },
};

std::mutex &testRowsMutex()
{
	static std::mutex mutex;
	return mutex;
}

std::map<_COSAPI_COSTYPE, CoreRow> &testRows()
{
	static std::map<_COSAPI_COSTYPE, CoreRow> rows;
	return rows;
}

} /* namespace */

namespace cosapi {

bool findCoreRow(_COSAPI_COSTYPE costype, CoreRow &row)
{
	{
		std::lock_guard<std::mutex> lock(testRowsMutex());
		auto it = testRows().find(costype);
		if (it != testRows().end()) {
			row = it->second;
			return true;
		}
	}
	for (const CoreRow &candidate : kCoreRows) {
		if (candidate.costype == costype && candidate.make) {
			row = candidate;
			return true;
		}
	}
	return false;
}

namespace seam {

void setCoreRow(_COSAPI_COSTYPE costype, CoreMaker make, const CoreArgs &args)
{
	std::lock_guard<std::mutex> lock(testRowsMutex());
	if (make)
		testRows()[costype] = CoreRow{ costype, make, args };
	else
		testRows().erase(costype);
}

void clearCoreRows()
{
	std::lock_guard<std::mutex> lock(testRowsMutex());
	testRows().clear();
}

} /* namespace seam */
} /* namespace cosapi */
