/*
 * Resolves a device type to the maker of its Core and the fixed construction arguments the factory
 * passes. The rows live in a constant initializer list built at static initialization, with two
 * helpers producing the argument sets that need a named field. Tests can lay rows over it through
 * the seam functions, which keep a mutex-guarded map. findCoreRow consults that map first and the
 * constant table second, so a test row shadows a catalogue row for as long as it is set. The table
 * itself is never changed at run time.
 */
#include "COSAPI/Factory/COSCoreCatalogue.h"

#include <initializer_list>
#include <map>
#include <mutex>

#include "COSAPI/Factory/COSCoreCatalogueSeam.h"
#include "COSAPI/Factory/Cores/BluetoothKeyboardCore.h"
#include "COSAPI/Factory/Cores/BluetoothPrinterCore.h"
#include "COSAPI/Factory/Cores/CCIDCommonCore.h"
#include "COSAPI/Factory/Cores/CCoreBlockDiskCore.h"
#include "COSAPI/Factory/Cores/CCoreTFCore.h"
#include "COSAPI/Factory/Cores/CCIDFPLoaderCore.h"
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
#include "COSAPI/Factory/Cores/HIDEWalletCore.h"
#include "COSAPI/Factory/Cores/HIDFidoCore.h"
#include "COSAPI/Factory/Cores/HIDFPModulePureCore.h"
#include "COSAPI/Factory/Cores/HIDKeyboardCore.h"
#include "COSAPI/Factory/Cores/HIDLegacyKeyCore.h"
#include "COSAPI/Factory/Cores/HIDMOCFPModuleCore.h"
#include "COSAPI/Factory/Cores/HIDMultiCardCore.h"
#include "COSAPI/Factory/Cores/HIDTXNAMOCFPModuleCore.h"
#include "COSAPI/Factory/Cores/LumoDiskCore.h"
#include "COSAPI/Factory/Cores/MassCommonCore.h"
#include "COSAPI/Factory/Cores/MassHalboM431Core.h"
#include "COSAPI/Factory/Cores/MassHalboM431PureCore.h"
#include "COSAPI/Factory/Cores/Safe2DiskCore.h"
#include "COSAPI/Factory/Cores/SafeDiskCore.h"
#include "COSAPI/Factory/Cores/SerialBIOSFPModuleCore.h"
#include "COSAPI/Factory/Cores/SerialFPModulePureCore.h"
#include "COSAPI/Factory/Cores/SerialMOCAdvFPModuleCore.h"
#include "COSAPI/Factory/Cores/SerialSimpleFPModuleCore.h"
#include "COSAPI/Factory/Cores/SerialMOCDataAdvFPModuleCore.h"
#include "COSAPI/Factory/Cores/SerialMOCFPModuleCore.h"
#include "COSAPI/Factory/Cores/TaxDiskCore.h"
#include "COSAPI/Factory/Cores/SerialMOH80FPModuleCore.h"
#include "COSAPI/Factory/Cores/SerialMOHFPModuleCore.h"
#include "COSAPI/Factory/Cores/SerialMOHG3FPModuleCore.h"
#include "COSAPI/Factory/Cores/SerialMOHG3FPModulePureCore.h"
#include "COSAPI/Factory/Cores/SerialMOSFPModuleCore.h"
#include "COSAPI/Factory/Cores/Taveno7362Core.h"
#include "COSAPI/Factory/Cores/USBYelvanCore.h"
#include "COSAPI/Factory/Cores/WBFFPLoader2Core.h"
#include "COSAPI/Factory/Cores/WBFFPLoaderCore.h"
#include "COSAPI/Factory/Cores/WBFMOCAdvFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOCDataAdvFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOCDataFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOCFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOCFPModulePureCore.h"
#include "COSAPI/Factory/Cores/SKFAdvSerialCore.h"
#include "COSAPI/Factory/Cores/SKFAdvUKeyCore.h"
#include "COSAPI/Factory/Cores/SKFAdvUartUKeyCore.h"
#include "COSAPI/Factory/Cores/SKFCore.h"
#include "COSAPI/Factory/Cores/SKFMOSKeyCore.h"
#include "COSAPI/Factory/Cores/SKFSPIKeyCore.h"
#include "COSAPI/Factory/Cores/SKFSerialCore.h"
#include "COSAPI/Factory/Cores/SKFUKeyCore.h"
#include "COSAPI/Factory/Cores/SKFUartUKeyCore.h"
#include "COSAPI/Factory/Cores/WBFMOCSecureFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOH160FPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOH160FPModulePureCore.h"
#include "COSAPI/Factory/Cores/WBFMOH96FPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOH96FPModulePureCore.h"
#include "COSAPI/Factory/Cores/WBFMOHFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOHFPModulePureCore.h"
#include "COSAPI/Factory/Cores/WBFMOHG3FPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOHG3FPModulePureCore.h"
#include "COSAPI/Factory/Cores/WBFMOSFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOSFPModulePureCore.h"
#include "COSAPI/Factory/Cores/WBFTXNAMOCFPModuleCore.h"
#include "COSAPI/Factory/Cores/EWalletLoaderCore.h"
#include "COSAPI/Factory/Cores/HIDLockCommonLoaderCore.h"
#include "COSAPI/Factory/Cores/HIDLockFPLoaderCore.h"
#include "COSAPI/Factory/Cores/HIDLockFPModuleCore.h"
#include "COSAPI/Factory/Cores/Serial7361LoaderCore.h"
#include "COSAPI/Factory/Cores/SerialFP2LoaderCore.h"
#include "COSAPI/Factory/Cores/SerialFPLoaderCore.h"
#include "COSAPI/Factory/Cores/SerialFPLock2LoaderCore.h"
#include "COSAPI/Factory/Cores/SerialLock2FPModuleCore.h"
#include "COSAPI/Factory/Cores/SerialLockFPModuleCore.h"
#include "COSAPI/Factory/Cores/SerialM630LoaderCore.h"
#include "COSAPI/Factory/Cores/USBDownloadToolCore.h"
#include "COSAPI/Factory/Cores/USBLockModuleCore.h"
#include "COSAPI/Factory/Cores/USBZediBootLoaderCore.h"
#include "COSAPI/Factory/Cores/WBFTXNAMOH160FPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFTXNAMOH160FPModulePureCore.h"
#include "COSAPI/Factory/Cores/USBMockSPICore.h"

namespace {

/* The fingerprint disks whose sectors travel enciphered. */
CoreArgs channelFlagSet()
{
	// Starts from a default CoreArgs so that only channelFlag differs from the defaults. The
	// table's plain brace rows fill CoreArgs in field order: { 10 } sets writeSleepMs to 10, { 10,
	// 0, 1 } also sets waitInterrupt to 1, { 10, 0, 0, true } sets ledFlag, and { 0, 0, 0, false,
	// false, true } sets only lowPowerPrefix. Reaching channelFlag, the fifth field, would need
	// four leading values, so this helper names the field instead.
	CoreArgs args;
	args.channelFlag = true;
	return args;
}
// Built once, before kCoreRows, because objects defined in one file are dynamically initialized in
// order of definition; the rows for types 22, 29 and 30 copy it when the list is built. If it were
// defined after kCoreRows, it would still be zero-initialized at that point, and those rows would
// carry channelFlag false.
const CoreArgs kChannelFlagSet = channelFlagSet();

/* A match-on-host G3 family's sensor parameter set and write sleep. */
CoreArgs sensorSetArgs(unsigned set, uint64_t writeSleepMs = 0)
{
	// Every other field keeps its default, so only sensorSet and writeSleepMs differ. For example,
	// sensorSetArgs(2, 15), used by types 173 and 174, gives sensor set 2 and a 15 ms sleep after
	// each write, while sensorSetArgs(1) leaves the sleep at 0. The set number is stored as given,
	// with no check against 0 or an upper bound.
	CoreArgs args;
	args.sensorSet = set;
	args.writeSleepMs = writeSleepMs;
	return args;
}

/* One row per device type that has a Core: the device type, the maker of
 * its Core and the fixed arguments ({ 10 }: the adapter sleeps 10 ms after
 * each write). The rows arrive together with their Core classes; a device
 * type without a row answers NOT_SUPPORTED. */
const std::initializer_list<CoreRow> kCoreRows = {
	{ 0, &HIDEWalletCore::make, {} },
	{ 1, &HIDEWalletCore::make, {} },
	{ 7, &HBHomeCore::make, {} },
	{ 9, &SKFCore::make, {} },
	{ 13, &LumoDiskCore::make, {} },
	{ 14, &LumoDiskCore::make, {} },
	{ 15, &LumoDiskCore::make, {} },
	{ 16, &FPModuleCore::make, {} },
	{ 17, &FPDiskQELMCore::make, {} },
	{ 19, &SafeDiskCore::make, {} },
	{ 20, &SerialMOCFPModuleCore::make, {} },
	{ 21, &HIDMultiCardCore::make, {} },
	{ 22, &FPDiskType1Core::make, kChannelFlagSet },
	{ 23, &FPDiskLoaderCore::make, {} },
	{ 24, &HIDMOCFPModuleCore::make, {} },
	{ 25, &WBFMOHFPModuleCore::make, {} },
	{ 26, &FPDiskTestCOSCore::make, {} },
	{ 27, &CCIDCommonCore::make, {} },
	{ 29, &FPDiskType2Core::make, kChannelFlagSet },
	{ 30, &FPDiskType3Core::make, kChannelFlagSet },
	{ 31, &EWalletLoaderCore::make, {} },
	{ 32, &SerialFPLoaderCore::make, {} },
	{ 33, &MassHalboM431Core::make, {} },
	{ 34, &SerialM630LoaderCore::make, {} },
	{ 35, &EWalletLoaderCore::make, {} },
	{ 36, &HIDMOCFPModuleCore::make, {} },
	{ 37, &WBFMOHFPModuleCore::make, {} },
	{ 38, &EWalletLoaderCore::make, {} },
	{ 39, &CCoreTFCore::make, {} },
	{ 40, &HBHomeUKeyCore::make, {} },
	{ 41, &HIDKeyboardCore::make, {} },
	{ 42, &BluetoothKeyboardCore::make, {} },
	{ 43, &CCoreTFCore::make, {} },
	{ 44, &CCoreBlockDiskCore::make, {} },
	{ 45, &HIDFPModulePureCore::make, {} },
	{ 46, &MassHalboM431PureCore::make, {} },
	{ 47, &SerialFPModulePureCore::make, {} },
	{ 48, &HIDMOCFPModuleCore::make, {} },
	{ 50, &SafeDiskCore::make, {} },
	{ 51, &HIDMOCFPModuleCore::make, {} },
	{ 52, &SerialMOHFPModuleCore::make, {} },
	{ 53, &HIDMOCFPModuleCore::make, {} },
	{ 54, &WBFMOHFPModuleCore::make, {} },
	{ 55, &WBFMOHFPModuleCore::make, {} },
	{ 56, &WBFMOCFPModuleCore::make, {} },
	{ 58, &HIDMOCFPModuleCore::make, {} },
	{ 59, &TaxDiskCore::make, {} },
	{ 60, &CCIDFPLoaderCore::make, {} },
	{ 61, &HIDMOCFPModuleCore::make, {} },
	{ 62, &WBFMOSFPModulePureCore::make, {} },
	{ 63, &WBFMOSFPModuleCore::make, {} },
	{ 64, &WBFMOHFPModuleCore::make, {} },
	{ 65, &EWalletLoaderCore::make, {} },
	{ 66, &HIDMOCFPModuleCore::make, {} },
	{ 67, &WBFMOHFPModuleCore::make, {} },
	{ 68, &EWalletLoaderCore::make, {} },
	{ 69, &BluetoothPrinterCore::make, {} },
	{ 70, &HIDLegacyKeyCore::make, {} },
	{ 71, &HIDMOCFPModuleCore::make, {} },
	{ 72, &EWalletLoaderCore::make, {} },
	{ 74, &WBFMOSFPModuleCore::make, {} },
	{ 75, &WBFMOSFPModuleCore::make, {} },
	{ 76, &WBFMOSFPModulePureCore::make, {} },
	{ 77, &WBFMOSFPModuleCore::make, {} },
	{ 78, &WBFMOSFPModulePureCore::make, {} },
	{ 79, &WBFMOCFPModuleCore::make, {} },
	{ 80, &WBFMOCFPModuleCore::make, {} },
	{ 81, &WBFMOH160FPModuleCore::make, {} },
	{ 82, &WBFMOCFPModuleCore::make, {} },
	{ 83, &WBFMOHFPModuleCore::make, {} },
	{ 84, &WBFMOCFPModuleCore::make, {} },
	{ 85, &WBFMOCFPModuleCore::make, {} },
	{ 86, &WBFMOH160FPModuleCore::make, {} },
	{ 87, &WBFMOCFPModuleCore::make, {} },
	{ 88, &WBFMOH160FPModuleCore::make, {} },
	{ 89, &WBFMOCFPModuleCore::make, {} },
	{ 90, &WBFMOHFPModuleCore::make, {} },
	{ 91, &SerialMOSFPModuleCore::make, {} },
	{ 92, &WBFMOCFPModuleCore::make, {} },
	{ 93, &WBFMOH160FPModuleCore::make, {} },
	{ 94, &WBFMOH160FPModulePureCore::make, {} },
	{ 95, &WBFMOH160FPModuleCore::make, {} },
	{ 96, &WBFMOH160FPModulePureCore::make, {} },
	{ 97, &WBFMOSFPModuleCore::make, {} },
	{ 98, &WBFMOSFPModulePureCore::make, {} },
	{ 99, &WBFMOSFPModuleCore::make, {} },
	{ 100, &WBFMOSFPModulePureCore::make, {} },
	{ 101, &WBFMOSFPModuleCore::make, {} },
	{ 102, &SerialBIOSFPModuleCore::make, {} },
	{ 103, &WBFFPLoaderCore::make, {} },
	{ 104, &WBFMOCFPModuleCore::make, {} },
	{ 105, &WBFMOHFPModuleCore::make, {} },
	{ 106, &WBFMOH96FPModuleCore::make, {} },
	{ 107, &WBFMOH160FPModulePureCore::make, {} },
	{ 108, &WBFMOHFPModulePureCore::make, {} },
	{ 109, &WBFMOH96FPModuleCore::make, {} },
	{ 110, &WBFMOH96FPModulePureCore::make, {} },
	{ 111, &HIDMOCFPModuleCore::make, {} },
	{ 112, &HIDMOCFPModuleCore::make, {} },
	{ 113, &WBFMOCFPModuleCore::make, {} },
	{ 114, &WBFMOH96FPModuleCore::make, {} },
	{ 115, &WBFMOH96FPModulePureCore::make, {} },
	{ 116, &EWalletLoaderCore::make, {} },
	{ 117, &WBFMOCFPModuleCore::make, {} },
	{ 118, &WBFMOH160FPModuleCore::make, {} },
	{ 119, &WBFMOH160FPModulePureCore::make, {} },
	{ 120, &WBFMOCFPModuleCore::make, {} },
	{ 121, &WBFMOH160FPModuleCore::make, {} },
	{ 122, &WBFMOH160FPModulePureCore::make, {} },
	{ 123, &WBFMOH160FPModuleCore::make, {} },
	{ 124, &WBFMOCFPModuleCore::make, {} },
	{ 125, &WBFMOH160FPModuleCore::make, {} },
	{ 126, &WBFMOH160FPModulePureCore::make, {} },
	{ 127, &WBFMOCFPModuleCore::make, {} },
	{ 128, &WBFMOCFPModulePureCore::make, {} },
	{ 129, &WBFMOHFPModuleCore::make, {} },
	{ 130, &WBFMOHFPModulePureCore::make, {} },
	{ 131, &HIDFPModulePureCore::make, {} },
	{ 132, &WBFTXNAMOCFPModuleCore::make, {} },
	{ 133, &WBFTXNAMOH160FPModuleCore::make, {} },
	{ 134, &WBFTXNAMOH160FPModulePureCore::make, {} },
	{ 135, &EWalletLoaderCore::make, {} },
	{ 136, &HIDTXNAMOCFPModuleCore::make, {} },
	{ 137, &WBFMOH160FPModulePureCore::make, {} },
	{ 138, &WBFMOHFPModuleCore::make, {} },
	{ 139, &WBFMOHFPModulePureCore::make, {} },
	{ 140, &SKFMOSKeyCore::make, {} },
	{ 141, &USBMockSPICore::make, {} },
	{ 142, &SerialSimpleFPModuleCore::make, {} },
	{ 143, &WBFMOHG3FPModulePureCore::make, sensorSetArgs(1) },
	{ 144, &SerialMOH80FPModuleCore::make, {} },
	{ 145, &EWalletLoaderCore::make, {} },
	{ 146, &WBFMOHG3FPModuleCore::make, sensorSetArgs(2) },
	{ 147, &WBFMOHG3FPModulePureCore::make, sensorSetArgs(2) },
	{ 148, &WBFMOCFPModulePureCore::make, {} },
	{ 149, &WBFMOCFPModuleCore::make, {} },
	{ 150, &WBFMOCFPModuleCore::make, {} },
	{ 151, &WBFMOCFPModulePureCore::make, {} },
	{ 152, &WBFMOHG3FPModuleCore::make, sensorSetArgs(2) },
	{ 153, &WBFMOHG3FPModulePureCore::make, sensorSetArgs(2) },
	{ 154, &WBFMOHG3FPModuleCore::make, sensorSetArgs(2) },
	{ 155, &WBFMOHG3FPModulePureCore::make, sensorSetArgs(2) },
	{ 156, &SerialMOHG3FPModulePureCore::make, sensorSetArgs(1) },
	{ 157, &SerialMOHG3FPModuleCore::make, sensorSetArgs(1) },
	{ 158, &WBFMOHG3FPModuleCore::make, sensorSetArgs(1) },
	{ 159, &SerialLockFPModuleCore::make, {} },
	{ 160, &USBZediBootLoaderCore::make, {} },
	{ 161, &WBFMOH160FPModuleCore::make, {} },
	{ 162, &WBFMOSFPModuleCore::make, {} },
	{ 163, &EWalletLoaderCore::make, {} },
	{ 164, &WBFMOHFPModulePureCore::make, {} },
	{ 165, &WBFTXNAMOCFPModuleCore::make, {} },
	{ 166, &WBFMOHFPModuleCore::make, {} },
	{ 167, &WBFMOHG3FPModuleCore::make, sensorSetArgs(3) },
	{ 168, &WBFMOHG3FPModulePureCore::make, sensorSetArgs(3) },
	{ 169, &SKFUKeyCore::make, {} },
	{ 170, &WBFMOH160FPModulePureCore::make, {} },
	{ 171, &WBFMOH160FPModuleCore::make, {} },
	{ 172, &WBFMOCFPModuleCore::make, { 10 } },
	{ 173, &WBFMOHG3FPModuleCore::make, sensorSetArgs(2, 15) },
	{ 174, &WBFMOHG3FPModulePureCore::make, sensorSetArgs(2, 15) },
	{ 175, &Safe2DiskCore::make, {} },
	{ 176, &WBFMOCFPModuleCore::make, {} },
	{ 177, &FPDiskAlcorCore::make, {} },
	{ 178, &WBFMOCFPModuleCore::make, {} },
	{ 179, &WBFMOHG3FPModuleCore::make, sensorSetArgs(2) },
	{ 180, &WBFMOHG3FPModulePureCore::make, sensorSetArgs(2) },
	{ 181, &WBFMOHG3FPModuleCore::make, sensorSetArgs(4) },
	{ 182, &WBFMOH96FPModulePureCore::make, {} },
	{ 183, &HIDLockFPModuleCore::make, {} },
	{ 184, &HIDLockFPLoaderCore::make, {} },
	{ 185, &WBFFPLoader2Core::make, { 1 } },
	{ 186, &WBFMOH96FPModuleCore::make, { 32 } },
	{ 187, &WBFMOH96FPModulePureCore::make, { 32 } },
	{ 188, &Taveno7362Core::make, {} },
	{ 189, &WBFFPLoader2Core::make, { 1 } },
	{ 190, &WBFMOCFPModuleCore::make, {} },
	{ 191, &WBFMOH160FPModuleCore::make, {} },
	{ 192, &WBFMOH160FPModulePureCore::make, {} },
	{ 193, &SKFUartUKeyCore::make, {} },
	{ 194, &WBFMOCDataFPModuleCore::make, { 10 } },
	{ 195, &SKFSerialCore::make, {} },
	{ 196, &SKFUKeyCore::make, {} },
	{ 197, &WBFMOH96FPModuleCore::make, { 10 } },
	{ 198, &WBFMOCDataFPModuleCore::make, { 10 } },
	{ 199, &WBFMOH96FPModulePureCore::make, { 10 } },
	{ 200, &WBFFPLoader2Core::make, { 1 } },
	{ 201, &WBFMOH160FPModuleCore::make, {} },
	{ 202, &WBFMOCDataFPModuleCore::make, { 10 } },
	{ 203, &WBFMOH160FPModulePureCore::make, {} },
	{ 204, &WBFFPLoader2Core::make, { 1 } },
	{ 205, &WBFMOCSecureFPModuleCore::make, { 10 } },
	{ 206, &WBFMOCSecureFPModuleCore::make, { 10 } },
	{ 207, &USBDownloadToolCore::make, {} },
	{ 208, &WBFMOH160FPModuleCore::make, {} },
	{ 209, &WBFMOCDataAdvFPModuleCore::make, { 10 } },
	{ 210, &SKFSPIKeyCore::make, {} },
	{ 211, &SerialMOCDataAdvFPModuleCore::make, {} },
	{ 212, &SerialLock2FPModuleCore::make, {} },
	{ 213, &SerialFPLock2LoaderCore::make, {} },
	{ 214, &SerialMOCAdvFPModuleCore::make, {} },
	{ 215, &WBFMOCAdvFPModuleCore::make, {} },
	{ 216, &SerialMOCAdvFPModuleCore::make, { 0, 0, 0, false, false, true } },
	{ 217, &SKFAdvUKeyCore::make, {} },
	{ 218, &SKFAdvUartUKeyCore::make, {} },
	{ 219, &SKFAdvSerialCore::make, {} },
	{ 220, &SKFAdvUKeyCore::make, {} },
	{ 221, &USBYelvanCore::make, {} },
	{ 222, &USBLockModuleCore::make, {} },
	{ 223, &WBFMOCFPModuleCore::make, {} },
	{ 224, &HIDFidoCore::make, {} },
	{ 225, &WBFMOCDataFPModuleCore::make, { 10, 0, 1 } },
	{ 226, &WBFMOCSecureFPModuleCore::make, { 10 } },
	{ 227, &SerialFP2LoaderCore::make, {} },
	{ 229, &MassCommonCore::make, {} },
	{ 230, &WBFMOCFPModuleCore::make, {} },
	{ 231, &HIDLockCommonLoaderCore::make, {} },
	{ 232, &WBFMOCDataFPModuleCore::make, { 10, 0, 0, true } },
	{ 233, &Serial7361LoaderCore::make, {} },
};

// Guards testRows(); the seam writers and findCoreRow's test-row lookup take it, while the
// constant table is read without it. A function-local static is constructed on its first call, and
// C++11 makes that construction thread-safe, so the mutex is usable even from another file's
// static initializers.
std::mutex &testRowsMutex()
{
	static std::mutex mutex;
	return mutex;
}

// Holds at most one test row per device type because the map is keyed by type. It starts empty and
// only the seam functions change it, so while no setCoreRow call has added a row, findCoreRow's
// first look misses and falls through to the table. Like the mutex, it is a function-local static
// built on first use.
std::map<_COSAPI_COSTYPE, CoreRow> &testRows()
{
	static std::map<_COSAPI_COSTYPE, CoreRow> rows;
	return rows;
}

} /* namespace */

namespace cosapi {

// Returns true with row filled from the first source that has the type: the test map, then the
// table in listed order. On false, row is left as it was, so a caller must check the result before
// reading it. For example, with no test rows, type 22 yields FPDiskType1Core::make with
// channelFlag true, type 172 yields WBFMOCFPModuleCore::make with writeSleepMs 10, and type 2,
// which has no row, yields false.
bool findCoreRow(_COSAPI_COSTYPE costype, CoreRow &row)
{
	{
		// The braces scope the lock to the map lookup and the copy. The lock is released before
		// the table scan, which reads only constant data and so needs no lock.
		std::lock_guard<std::mutex> lock(testRowsMutex());
		auto it = testRows().find(costype);
		if (it != testRows().end()) {
			// The row is copied while the lock is still held, so a concurrent setCoreRow or
			// clearCoreRows cannot change or erase the entry mid-copy. The caller's copy is
			// unaffected by later seam calls.
			row = it->second;
			return true;
		}
	}
	// Scans the whole list linearly on every call, and the first matching row wins. If a device
	// type were listed twice, the later row would never be returned, so the table's order matters
	// only for duplicates.
	for (const CoreRow &candidate : kCoreRows) {
		// A row whose maker is null is passed over rather than returned, so the scan goes on to
		// any later row for the same type and, failing one, ends with false.
		if (candidate.costype == costype && candidate.make) {
			row = candidate;
			return true;
		}
	}
	// Reached when neither the test map nor the table holds a row with a maker for the type.
	return false;
}

namespace seam {

// A non-null maker inserts or replaces the test row for the type, which then shadows the catalogue
// row or adds a type the table lacks. A null maker erases the test row instead, so the next
// findCoreRow falls back to the table; erasing a type with no test row does nothing. The stored
// row's costype is set from the key, keeping the two equal.
void setCoreRow(_COSAPI_COSTYPE costype, CoreMaker make, const CoreArgs &args)
{
	std::lock_guard<std::mutex> lock(testRowsMutex());
	if (make)
		testRows()[costype] = CoreRow{ costype, make, args };
	else
		testRows().erase(costype);
}

// Drops every test row at once, so afterwards each lookup is answered from the constant table
// alone, just as before any setCoreRow call.
void clearCoreRows()
{
	std::lock_guard<std::mutex> lock(testRowsMutex());
	testRows().clear();
}

} /* namespace seam */
} /* namespace cosapi */
