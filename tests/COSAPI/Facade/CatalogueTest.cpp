/* The catalogue as the factory builds it: for every device type, the Core,
 * the adapter it builds and the class behind each interface of the bundle,
 * and the fixed arguments each type's Core is made with. */
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SPIKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDMOCFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_HalboModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOCFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOH80FPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOHFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOHG3FPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOCFPModule.h"
#include "COSAPI/Factory/COSFactory.h"
#include "COSAPI/Factory/COSInstance.h"
#include "COSAPI/Factory/Cores/SerialMOCAdvFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFFPLoader2Core.h"
#include "COSAPI/Factory/Cores/WBFMOCAdvFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOCDataAdvFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOCDataFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOCFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOCFPModulePureCore.h"
#include "COSAPI/Factory/Cores/WBFMOCSecureFPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOH96FPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOH96FPModulePureCore.h"
#include "COSAPI/Factory/Cores/WBFMOHG3FPModuleCore.h"
#include "COSAPI/Factory/Cores/WBFMOHG3FPModulePureCore.h"

namespace {

// These are the two return codes the factory calls are checked against.
constexpr COSRet kOK = 0;
constexpr COSRet kNotSupported = 0x8000000C;

// Demangles the dynamic type's name through the Itanium C++ ABI call. The unique_ptr with
// std::free releases the buffer that call returns. If demangling fails (nonzero status or null),
// the raw type name is returned instead.
std::string classOf(const std::type_info &type)
{
	int status = 0;
	std::unique_ptr<char, void (*)(void *)> name(
		abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
	return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// typeid on the dereferenced object yields its dynamic class, so a base pointer reports the
// concrete API class. A null pointer gives an empty string, which apisOf treats as an empty slot.
template<class T>
std::string classOf(const T *object)
{
	return object ? classOf(typeid(*object)) : std::string();
}

/* The bundle's API objects in slot order, as "Slot=Class" words. */
std::string apisOf(const COSInstance &bundle)
{
	// The slot order fixed here must match the order of the "Slot=Class" words in kCatalogue. For
	// example, a bundle holding only device and disk APIs yields "Dev=DevAPI_SafeDisk
	// Disk=DiskAPI_SafeDisk". The e-wallet slot is not listed here; it is checked separately.
	const std::pair<const char *, std::string> slots[] = {
		{ "Dev", classOf(bundle.devAPI()) },	   { "FP", classOf(bundle.fpAPI()) },
		{ "Auth", classOf(bundle.authAPI()) },	   { "SKF", classOf(bundle.skfAPI()) },
		{ "Disk", classOf(bundle.diskAPI()) },	   { "Test", classOf(bundle.testAPI()) },
		{ "Reader", classOf(bundle.readerAPI()) }, { "NRTB", classOf(bundle.nrtbAPI()) },
		{ "Tax", classOf(bundle.taxAPI()) },	   { "Printer", classOf(bundle.printerAPI()) },
		{ "TXNA", classOf(bundle.txnaAPI()) },	   { "SPI", classOf(bundle.spiAPI()) },
	};
	std::string out;
	for (const auto &[slot, name] : slots) {
		// An empty name means the slot's pointer was null. Skipping it makes the string list only
		// the APIs the bundle actually holds.
		if (name.empty())
			continue;
		// Words are joined by single spaces, with none leading or trailing, so the result can be
		// compared to the table text exactly.
		if (!out.empty())
			out += ' ';
		out += std::string(slot) + "=" + name;
	}
	return out;
}

/* The device type a device API was made with, for the classes that take
 * one; -1 for the others. */
int typeHeldBy(const DevAPI *dev)
{
	// Tries each device API class that exposes costype() in turn and returns the first match's
	// value. A null dev fails every dynamic_cast and falls through to -1.
	if (const auto *d = dynamic_cast<const DevAPI_WBFMOCFPModule *>(dev))
		return d->costype();
	if (const auto *d = dynamic_cast<const DevAPI_HIDMOCFPModule *>(dev))
		return d->costype();
	if (const auto *d = dynamic_cast<const DevAPI_HalboModule *>(dev))
		return d->costype();
	if (const auto *d = dynamic_cast<const DevAPI_SerialMOCFPModule *>(dev))
		return d->costype();
	if (const auto *d = dynamic_cast<const DevAPI_SerialMOHFPModule *>(dev))
		return d->costype();
	if (const auto *d = dynamic_cast<const DevAPI_SerialMOH80FPModule *>(dev))
		return d->costype();
	if (const auto *d = dynamic_cast<const DevAPI_SerialMOHG3FPModule *>(dev))
		return d->costype();
	return -1;
}

// One expected row per Core class: its class name, the adapter class, the API classes, and the
// device types the factory maps to it. Each type must appear in only one row.
struct CatalogueRow {
	const char *core;
	const char *adapter;
	const char *apis; /* "Slot=Class" in slot order */
	// Lists every device type value for which getCommonCore must build this row's Core.
	std::vector<int> costypes;
};

// This is the factory's expected output for every supported device type. Row order does not
// matter, because lookups go through the map built in the test. Several Cores share API classes;
// for example, WBFTXNAMOCFPModuleCore reuses DevAPI_WBFMOCFPModule and FPAPI_WBFMOCFPModule, and
// adds a TXNA API.
const CatalogueRow kCatalogue[] = {
	{ "WBFMOHFPModuleCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFMOHFPModule FP=FPAPI_WBFMOHFPModule Test=TestAPI_WBFFPModule",
	  { 25, 37, 54, 55, 64, 67, 83, 90, 105, 129, 138, 166 } },
	{ "WBFMOCFPModuleCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFMOCFPModule FP=FPAPI_WBFMOCFPModule Test=TestAPI_WBFFPModule",
	  { 56, 79, 80, 82, 84, 85, 87, 89, 92, 104, 113, 117, 120, 124, 127, 149, 150, 172, 176, 178, 190, 223, 230 } },
	{ "WBFMOSFPModulePureCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFMOSFPModulePure Test=TestAPI_WBFFPModule",
	  { 62, 76, 78, 98, 100 } },
	{ "WBFMOSFPModuleCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFMOSFPModule FP=FPAPI_WBFMOSFPModule Test=TestAPI_WBFFPModule",
	  { 63, 74, 75, 77, 97, 99, 101, 162 } },
	{ "WBFMOH160FPModuleCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFMOH160FPModule FP=FPAPI_WBFMOH160FPModule Test=TestAPI_WBFFPModule",
	  { 81, 86, 88, 93, 95, 118, 121, 123, 125, 161, 171, 191, 201, 208 } },
	{ "WBFMOH160FPModulePureCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFMOH160FPModulePure Test=TestAPI_WBFFPModule",
	  { 94, 96, 107, 119, 122, 126, 137, 170, 192, 203 } },
	{ "WBFFPLoaderCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFFPLoader",
	  { 103 } },
	{ "WBFMOH96FPModuleCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFMOH96FPModule FP=FPAPI_WBFMOH96FPModule Test=TestAPI_WBFFPModule",
	  { 106, 109, 114, 186, 197 } },
	{ "WBFMOHFPModulePureCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFMOHFPModulePure Test=TestAPI_WBFFPModule",
	  { 108, 130, 139, 164 } },
	{ "WBFMOH96FPModulePureCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFMOH96FPModulePure Test=TestAPI_WBFFPModule",
	  { 110, 115, 182, 187, 199 } },
	{ "WBFMOCFPModulePureCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFMOCFPModulePure Test=TestAPI_WBFFPModule",
	  { 128, 148, 151 } },
	{ "WBFTXNAMOCFPModuleCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFMOCFPModule FP=FPAPI_WBFMOCFPModule Test=TestAPI_WBFFPModule TXNA=TXNAAPI_WBFMOH160FPModule",
	  { 132, 165 } },
	{ "WBFTXNAMOH160FPModuleCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFMOH160FPModule FP=FPAPI_WBFMOH160FPModule Test=TestAPI_WBFFPModule TXNA=TXNAAPI_WBFMOH160FPModule",
	  { 133 } },
	{ "WBFTXNAMOH160FPModulePureCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFMOH160FPModulePure Test=TestAPI_WBFFPModule TXNA=TXNAAPI_WBFMOH160FPModule",
	  { 134 } },
	{ "WBFMOHG3FPModulePureCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFMOHG3FPModulePure FP=FPAPI_WBFMOHG3FPModule Test=TestAPI_WBFFPModule",
	  { 143, 147, 153, 155, 168, 174, 180 } },
	{ "WBFMOHG3FPModuleCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFMOHG3FPModule FP=FPAPI_WBFMOHG3FPModule Test=TestAPI_WBFFPModule",
	  { 146, 152, 154, 158, 167, 173, 179, 181 } },
	{ "WBFFPLoader2Core", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFFPLoader2",
	  { 185, 189, 200, 204 } },
	{ "WBFMOCDataFPModuleCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFMOCFPModule FP=FPAPI_WBFMOCDataFPModule Test=TestAPI_WBFFPModule",
	  { 194, 198, 202, 225, 232 } },
	{ "WBFMOCSecureFPModuleCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFMOCFPModule FP=FPAPI_WBFMOCSecureFPModule Test=TestAPI_WBFFPModule",
	  { 205, 206, 226 } },
	{ "WBFMOCDataAdvFPModuleCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFMOCFPModule FP=FPAPI_WBFMOCDataAdvFPModule Test=TestAPI_WBFFPModule",
	  { 209 } },
	{ "WBFMOCAdvFPModuleCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_WBFMOCFPModule FP=FPAPI_WBFMOCAdvFPModule Test=TestAPI_WBFFPModule",
	  { 215 } },
	{ "HIDEWalletCore", "BaseAPIEx_HIDEWallet",
	  "Dev=DevAPI_HIDEWallet",
	  { 0, 1 } },
	{ "HBHomeCore", "BaseAPIEx_HIDKey",
	  "Dev=DevAPI_HIDKey FP=FPAPI_Key",
	  { 7 } },
	{ "SKFCore", "BaseAPIEx_HIDKey",
	  "Dev=DevAPI_SKFKey FP=FPAPI_SKFKey SKF=SKFAPI_SKFKey",
	  { 9 } },
	{ "LumoDiskCore", "BaseAPIEx_Lumo",
	  "Dev=DevAPI_LumoDisk FP=FPAPI_LumoDisk Auth=AuthAPI_LumoDisk Disk=DiskAPI_LumoDisk",
	  { 13, 14, 15 } },
	{ "FPModuleCore", "BaseAPIEx_HIDKey",
	  "Dev=DevAPI_ModuleKey FP=FPAPI_ModuleKey",
	  { 16 } },
	{ "FPDiskQELMCore", "BaseAPIEx_LumoKV",
	  "Dev=DevAPI_FPDiskQELM FP=FPAPI_FPDiskQELM Auth=AuthAPI_FPDiskQELM Disk=DiskAPI_FPDiskQELM",
	  { 17 } },
	{ "SafeDiskCore", "BaseAPIEx_SafeDisk",
	  "Dev=DevAPI_SafeDisk Disk=DiskAPI_SafeDisk",
	  { 19, 50 } },
	{ "SerialMOCFPModuleCore", "BaseAPIEx_SerialFPModule",
	  "Dev=DevAPI_SerialMOCFPModule FP=FPAPI_SerialMOCFPModule Test=TestAPI_SerialFPModule",
	  { 20 } },
	{ "HIDMultiCardCore", "BaseAPIEx_HIDKey",
	  "Dev=DevAPI_HIDMultiCard Reader=ReaderAPI_HIDMultiCard",
	  { 21 } },
	{ "FPDiskType1Core", "BaseAPIEx_LumoKV",
	  "Dev=DevAPI_FPDiskType1 FP=FPAPI_FPDiskType1 Auth=AuthAPI_FPDiskType1 Disk=DiskAPI_FPDiskType1",
	  { 22 } },
	{ "FPDiskLoaderCore", "BaseAPIEx_SimpleDisk",
	  "Dev=DevAPI_FPDiskLoader",
	  { 23 } },
	{ "HIDMOCFPModuleCore", "BaseAPIEx_HIDKey",
	  "Dev=DevAPI_HIDMOCFPModule FP=FPAPI_HIDMOCFPModule Test=TestAPI_HIDFPModule",
	  { 24, 36, 48, 51, 53, 58, 61, 66, 71, 111, 112 } },
	{ "FPDiskTestCOSCore", "BaseAPIEx_LumoKV",
	  "Dev=DevAPI_FPDiskTestCOS",
	  { 26 } },
	{ "CCIDCommonCore", "BaseAPIEx_CCIDKey",
	  "Dev=DevAPI_CCIDCommon Reader=ReaderAPI_CCIDCommon",
	  { 27 } },
	{ "FPDiskType2Core", "BaseAPIEx_LumoKV",
	  "Dev=DevAPI_FPDiskType2 FP=FPAPI_FPDiskType2 Auth=AuthAPI_FPDiskType2 Disk=DiskAPI_FPDiskType2",
	  { 29 } },
	{ "FPDiskType3Core", "BaseAPIEx_LumoKV",
	  "Dev=DevAPI_FPDiskType3 FP=FPAPI_FPDiskType3 Auth=AuthAPI_FPDiskType3 Disk=DiskAPI_FPDiskType3",
	  { 30 } },
	{ "EWalletLoaderCore", "BaseAPIEx_HIDKey",
	  "Dev=DevAPI_EWalletLoader",
	  { 31, 35, 38, 65, 68, 72, 116, 135, 145, 163 } },
	{ "SerialFPLoaderCore", "BaseAPIEx_SerialFPModule",
	  "Dev=DevAPI_SerialFPLoader",
	  { 32 } },
	{ "MassHalboM431Core", "BaseAPIEx_HalboModule",
	  "Dev=DevAPI_HalboModule FP=FPAPI_HalboModule Test=TestAPI_HalboModule",
	  { 33 } },
	{ "SerialM630LoaderCore", "BaseAPIEx_SerialRWB",
	  "Dev=DevAPI_SerialM630Loader",
	  { 34 } },
	{ "CCoreTFCore", "BaseAPIEx_CCore",
	  "Dev=DevAPI_CCoreTF Auth=AuthAPI_CCoreTF NRTB=NRTBAPI_CCoreTF",
	  { 39, 43 } },
	{ "HBHomeUKeyCore", "BaseAPIEx_HIDKey",
	  "Dev=DevAPI_HIDKey FP=FPAPI_Key",
	  { 40 } },
	{ "HIDKeyboardCore", "BaseAPIEx_HIDKey",
	  "Dev=DevAPI_HIDKey",
	  { 41 } },
	{ "BluetoothKeyboardCore", "BaseAPIEx_Bluetooth",
	  "Dev=DevAPI_BluetoothKeyboard",
	  { 42 } },
	{ "CCoreBlockDiskCore", "BaseAPIEx_CCoreCryptStore",
	  "Dev=DevAPI_CCoreBlockDisk Disk=DiskAPI_CCoreBlockDisk",
	  { 44 } },
	{ "HIDFPModulePureCore", "BaseAPIEx_HIDKey",
	  "Dev=DevAPI_HIDMOCFPModulePure",
	  { 45, 131 } },
	{ "MassHalboM431PureCore", "BaseAPIEx_HalboModule",
	  "Dev=DevAPI_HalboModulePure",
	  { 46 } },
	{ "SerialFPModulePureCore", "BaseAPIEx_SerialFPModule",
	  "Dev=DevAPI_SerialMOCFPModulePure",
	  { 47 } },
	{ "SerialMOHFPModuleCore", "BaseAPIEx_SerialFPModule",
	  "Dev=DevAPI_SerialMOHFPModule FP=FPAPI_SerialMOHFPModule Test=TestAPI_SerialFPModule",
	  { 52 } },
	{ "TaxDiskCore", "BaseAPIEx_LumoKV",
	  "Dev=DevAPI_FPDiskQELM FP=FPAPI_FPDiskQELM Auth=AuthAPI_FPDiskQELM Disk=DiskAPI_FPDiskQELM Tax=TaxAPI_TaxDisk",
	  { 59 } },
	{ "CCIDFPLoaderCore", "BaseAPIEx_CCIDKey",
	  "Dev=DevAPI_CCIDFPLoader",
	  { 60 } },
	{ "BluetoothPrinterCore", "BaseAPIEx_Bluetooth",
	  "Dev=DevAPI_BluetoothPrinter Printer=PrinterAPI_BluetoothPrinter",
	  { 69 } },
	{ "HIDLegacyKeyCore", "BaseAPIEx_HIDKey",
	  "Dev=DevAPI_HIDLegacyKey",
	  { 70 } },
	{ "SerialMOSFPModuleCore", "BaseAPIEx_SerialFPModule",
	  "Dev=DevAPI_SerialMOHFPModule FP=FPAPI_SerialMOSFPModule Test=TestAPI_SerialFPModule",
	  { 91 } },
	{ "SerialBIOSFPModuleCore", "BaseAPIEx_SerialFPModule",
	  "Dev=DevAPI_SerialMOHFPModule FP=FPAPI_SerialBIOSFPModule Test=TestAPI_SerialFPModule",
	  { 102 } },
	{ "HIDTXNAMOCFPModuleCore", "BaseAPIEx_HIDKey",
	  "Dev=DevAPI_HIDMOCFPModule FP=FPAPI_HIDMOCFPModule Test=TestAPI_HIDFPModule TXNA=TXNAAPI_HIDMOCFPModule",
	  { 136 } },
	{ "SKFMOSKeyCore", "BaseAPIEx_HIDKey",
	  "Dev=DevAPI_SKFKey FP=FPAPI_HIDMOSSKFModule SKF=SKFAPI_SKFKey",
	  { 140 } },
	{ "USBMockSPICore", "BaseAPIEx_USBMockSPI",
	  "Dev=DevAPI_USBMockSPI SPI=SPIAPI_WBFFPModule",
	  { 141 } },
	{ "SerialSimpleFPModuleCore", "BaseAPIEx_SerialSimple",
	  "Dev=DevAPI_SerialSimple",
	  { 142 } },
	{ "SerialMOH80FPModuleCore", "BaseAPIEx_SerialFPModule",
	  "Dev=DevAPI_SerialMOH80FPModule FP=FPAPI_SerialMOH80FPModule Test=TestAPI_SerialFPModule",
	  { 144 } },
	{ "SerialMOHG3FPModulePureCore", "BaseAPIEx_SerialFPModule",
	  "Dev=DevAPI_SerialMOHG3FPModulePure FP=FPAPI_SerialMOHG3FPModule Test=TestAPI_SerialFPModule",
	  { 156 } },
	{ "SerialMOHG3FPModuleCore", "BaseAPIEx_SerialFPModule",
	  "Dev=DevAPI_SerialMOHG3FPModule FP=FPAPI_SerialMOHG3FPModule Test=TestAPI_SerialFPModule",
	  { 157 } },
	{ "SerialLockFPModuleCore", "BaseAPIEx_SerialLockFPModule",
	  "Dev=DevAPI_SerialLockFPModule",
	  { 159 } },
	{ "USBZediBootLoaderCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_USBZediBootLoader",
	  { 160 } },
	{ "SKFUKeyCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_SKFUKey FP=FPAPI_SKFUKey SKF=SKFAPI_SKFUKey",
	  { 169, 196 } },
	{ "Safe2DiskCore", "BaseAPIEx_SafeDisk",
	  "Dev=DevAPI_SafeDisk Auth=AuthAPI_Safe2Disk Disk=DiskAPI_Safe2Disk",
	  { 175 } },
	{ "FPDiskAlcorCore", "BaseAPIEx_LumoKV",
	  "Dev=DevAPI_FPDiskBase FP=FPAPI_FPDiskBase Auth=AuthAPI_FPDiskBase Disk=DiskAPI_FPDiskBase",
	  { 177 } },
	{ "HIDLockFPModuleCore", "BaseAPIEx_HIDKey",
	  "Dev=DevAPI_HIDLockFPModule Auth=AuthAPI_FPDiskVERIN Disk=DiskAPI_FPDiskVERIN",
	  { 183 } },
	{ "HIDLockFPLoaderCore", "BaseAPIEx_HIDKey",
	  "Dev=DevAPI_HIDLockFPLoader",
	  { 184 } },
	{ "Taveno7362Core", "BaseAPIEx_7362Taveno",
	  "Dev=DevAPI_7362Taveno SKF=SKFAPI_7362Taveno Test=TestAPI_7362Taveno",
	  { 188 } },
	{ "SKFUartUKeyCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_SKFUartUKey FP=FPAPI_SKFUartUKey SKF=SKFAPI_SKFUartUKey",
	  { 193 } },
	{ "SKFSerialCore", "BaseAPIEx_SerialFPModule",
	  "Dev=DevAPI_SKFSerial FP=FPAPI_SKFSerial SKF=SKFAPI_SKFSerial",
	  { 195 } },
	{ "USBDownloadToolCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_USBDownloadTool",
	  { 207 } },
	{ "SKFSPIKeyCore", "BaseAPIEx_SPIKey",
	  "Dev=DevAPI_SKFSPIKey FP=FPAPI_SKFSPIKey SKF=SKFAPI_SKFSPIKey",
	  { 210 } },
	{ "SerialMOCDataAdvFPModuleCore", "BaseAPIEx_SerialFPModule",
	  "Dev=DevAPI_SerialMOCFPModule FP=FPAPI_SerialMOCDataAdvFPModule Test=TestAPI_SerialFPModule",
	  { 211 } },
	{ "SerialLock2FPModuleCore", "BaseAPIEx_SerialLockFPModule",
	  "Dev=DevAPI_SerialLock2FPModule",
	  { 212 } },
	{ "SerialFPLock2LoaderCore", "BaseAPIEx_SerialLockFPModule",
	  "Dev=DevAPI_SerialLock2Loader",
	  { 213 } },
	{ "SerialMOCAdvFPModuleCore", "BaseAPIEx_SerialFPModule",
	  "Dev=DevAPI_SerialMOCFPModule FP=FPAPI_SerialMOCAdvFPModule Test=TestAPI_SerialFPModule",
	  { 214, 216 } },
	{ "SKFAdvUKeyCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_SKFUKey FP=FPAPI_SKFAdvUKey SKF=SKFAPI_SKFUKey",
	  { 217, 220 } },
	{ "SKFAdvUartUKeyCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_SKFUartUKey FP=FPAPI_SKFAdvUartUKey SKF=SKFAPI_SKFUartUKey",
	  { 218 } },
	{ "SKFAdvSerialCore", "BaseAPIEx_SerialFPModule",
	  "Dev=DevAPI_SKFSerial FP=FPAPI_SKFAdvSerial SKF=SKFAPI_SKFSerial",
	  { 219 } },
	{ "USBYelvanCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_Yelvan",
	  { 221 } },
	{ "USBLockModuleCore", "BaseAPIEx_WBFKey",
	  "Dev=DevAPI_USBLockModule",
	  { 222 } },
	{ "HIDFidoCore", "BaseAPIEx_HIDKey",
	  "Dev=DevAPI_HIDFido",
	  { 224 } },
	{ "SerialFP2LoaderCore", "BaseAPIEx_SerialFPModule",
	  "Dev=DevAPI_SerialFP2Loader",
	  { 227 } },
	{ "MassCommonCore", "BaseAPIEx_HalboModule",
	  "Dev=DevAPI_MassCommon",
	  { 229 } },
	{ "HIDLockCommonLoaderCore", "BaseAPIEx_HIDKey",
	  "Dev=DevAPI_HIDLockCommonLoader",
	  { 231 } },
	{ "Serial7361LoaderCore", "BaseAPIEx_Serial7361",
	  "Dev=DevAPI_Serial7361Loader",
	  { 233 } },
};

/* The device types whose device API is made with the type. */
const std::set<int> kTypedDevices = {
	20,  24,  25,  33,  36,  37,  48,  51,  52,  53,  54,  55,  56,  58,  61,  62,
	63,  64,  66,  67,  71,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,
	85,  86,  87,  88,  89,  90,  91,  92,  93,  95,  97,  98,  99,  100, 101, 102,
	104, 105, 106, 109, 111, 112, 113, 114, 117, 118, 120, 121, 123, 124, 125, 127,
	129, 132, 133, 136, 138, 144, 146, 149, 150, 152, 154, 157, 158, 161, 162, 165,
	166, 167, 171, 172, 173, 176, 178, 179, 181, 186, 190, 191, 194, 197, 198, 201,
	202, 205, 206, 208, 209, 211, 214, 215, 216, 223, 225, 226, 230, 232,
};

/* Every value 0..233 builds its row's Core, adapter and API classes; a value
 * in no row has no Core. No bundle holds an e-wallet API. */
TEST(Catalogue, EveryDeviceTypeBuildsItsBundle)
{
	// Inverts the table into a type-to-row map. emplace returns false when a type is already
	// present, which flags a type listed in two rows.
	std::map<int, const CatalogueRow *> rowOf;
	for (const CatalogueRow &row : kCatalogue)
		for (int costype : row.costypes)
			EXPECT_TRUE(rowOf.emplace(costype, &row).second) << costype << " twice";
	// 219 of the 234 values from 0 to 233 are mapped. The other 15 must report not-supported.
	EXPECT_EQ(rowOf.size(), 219u);

	for (int costype = 0; costype <= 233; ++costype) {
		SCOPED_TRACE(testing::Message() << "device type " << costype);
		CommonCore *core = nullptr;
		// The core is handed to a unique_ptr straight away, so it is deleted on every path,
		// including an ASSERT that ends the test early. For unmapped types it stays null.
		const COSRet ret = COSFactory::getCommonCore(costype, &core);
		std::unique_ptr<CommonCore> owned(core);
		const auto it = rowOf.find(costype);
		if (it == rowOf.end()) {
			// Unmapped types must fail with not-supported, and no bundle is requested for them.
			EXPECT_EQ(ret, kNotSupported);
			continue;
		}
		const CatalogueRow &row = *it->second;
		// This is a hard assertion, because the checks that follow dereference core.
		ASSERT_EQ(ret, kOK);
		EXPECT_EQ(classOf(core), row.core);
		// The Core must report the same device type it was requested with.
		EXPECT_EQ(core->cosType(), costype);

		COSInstance *bundle = nullptr;
		// The bundle comes from a separate getCOSInstance call with a null first argument. It is
		// handed back through releaseCOSInstance at the end of the iteration.
		ASSERT_EQ(COSFactory::getCOSInstance(nullptr, costype, &bundle), kOK);
		EXPECT_EQ(classOf(bundle->baseAPI()), row.adapter);
		// No device type's bundle holds an e-wallet API.
		EXPECT_EQ(bundle->eWalletAPI(), nullptr);
		EXPECT_EQ(apisOf(*bundle), row.apis);
		/* The device APIs made with the type hold it; the others hold none. */
		const int held = typeHeldBy(bundle->devAPI());
		// Types listed in kTypedDevices must report exactly their own value. For the others, the
		// check accepts -1 from typeHeldBy, or 0 from a class that has costype() but was built
		// without a type.
		if (kTypedDevices.count(costype)) {
			EXPECT_EQ(held, costype);
		} else {
			EXPECT_LE(held, 0);
		}
		COSFactory::releaseCOSInstance(bundle);
	}
}

// Builds the Core for costype and downcasts it to CoreClass. Null is returned when the factory
// fails, or when the Core is of another class; for example, coreOf<WBFMOCFPModuleCore>(103) gives
// null, because 103 builds WBFFPLoaderCore.
template<class CoreClass>
std::unique_ptr<CoreClass> coreOf(int costype)
{
	CommonCore *core = nullptr;
	if (COSFactory::getCommonCore(costype, &core) != kOK)
		return nullptr;
	std::unique_ptr<CommonCore> owned(core);
	auto *typed = dynamic_cast<CoreClass *>(core);
	// Ownership moves to the typed pointer only after a successful cast. On a failed cast, owned
	// deletes the core, so it is neither leaked nor returned.
	if (typed)
		owned.release();
	return std::unique_ptr<CoreClass>(typed);
}

// An ASSERT inside this void helper returns only from the helper. The caller's loop goes on to the
// next type, and SCOPED_TRACE names the type in any failure.
template<class CoreClass>
void expectSleep(int costype, uint64_t ms)
{
	SCOPED_TRACE(testing::Message() << "device type " << costype);
	auto core = coreOf<CoreClass>(costype);
	ASSERT_NE(core, nullptr);
	EXPECT_EQ(core->writeSleepMs(), ms);
}

/* The pause after each write that getCommonCore hands each vendor-class
 * Core, in milliseconds. */
TEST(Catalogue, WriteSleeps)
{
	// A single Core class can receive different pauses for different types. 172 gets 10 ms while
	// the other MOC types get 0; likewise 186 gets 32 and 197 gets 10 among the 96 types, and 173
	// and 174 get 15 among the G3 types.
	for (int t : { 56, 79, 80, 82, 84, 85, 87, 89, 92, 104, 113, 117, 120, 124, 127, 149, 150,
		       176, 178, 190, 223, 230 })
		expectSleep<WBFMOCFPModuleCore>(t, 0);
	expectSleep<WBFMOCFPModuleCore>(172, 10);
	for (int t : { 128, 148, 151 })
		expectSleep<WBFMOCFPModulePureCore>(t, 0);
	for (int t : { 194, 198, 202, 225, 232 })
		expectSleep<WBFMOCDataFPModuleCore>(t, 10);
	for (int t : { 205, 206, 226 })
		expectSleep<WBFMOCSecureFPModuleCore>(t, 10);
	expectSleep<WBFMOCDataAdvFPModuleCore>(209, 10);
	expectSleep<WBFMOCAdvFPModuleCore>(215, 0);
	for (int t : { 106, 109, 114 })
		expectSleep<WBFMOH96FPModuleCore>(t, 0);
	expectSleep<WBFMOH96FPModuleCore>(186, 32);
	expectSleep<WBFMOH96FPModuleCore>(197, 10);
	for (int t : { 110, 115, 182 })
		expectSleep<WBFMOH96FPModulePureCore>(t, 0);
	expectSleep<WBFMOH96FPModulePureCore>(187, 32);
	expectSleep<WBFMOH96FPModulePureCore>(199, 10);
	// Every type of the second loader Core gets a 1 ms pause.
	for (int t : { 185, 189, 200, 204 })
		expectSleep<WBFFPLoader2Core>(t, 1);
	for (int t : { 143, 147, 153, 155, 168, 180 })
		expectSleep<WBFMOHG3FPModulePureCore>(t, 0);
	expectSleep<WBFMOHG3FPModulePureCore>(174, 15);
	for (int t : { 146, 152, 154, 158, 167, 179, 181 })
		expectSleep<WBFMOHG3FPModuleCore>(t, 0);
	expectSleep<WBFMOHG3FPModuleCore>(173, 15);
}

/* The slot-data Core's flags: 225 alone waits for an interrupt, 232 alone
 * runs the LED actions, and none expects a reply to the boot-loader switch;
 * its device API takes the reply flag and the type. */
TEST(Catalogue, SlotDataFlags)
{
	// All five types share WBFMOCDataFPModuleCore. replyFlag is 0 for every one, waitInterrupt is
	// 1 only for 225, and ledFlag is true only for 232.
	for (int t : { 194, 198, 202, 225, 232 }) {
		SCOPED_TRACE(testing::Message() << "device type " << t);
		auto core = coreOf<WBFMOCDataFPModuleCore>(t);
		ASSERT_NE(core, nullptr);
		EXPECT_EQ(core->replyFlag(), 0);
		EXPECT_EQ(core->waitInterrupt(), t == 225 ? 1 : 0);
		EXPECT_EQ(core->ledFlag(), t == 232);

		COSInstance *bundle = nullptr;
		ASSERT_EQ(COSFactory::getCOSInstance(nullptr, t, &bundle), kOK);
		// The cast target matches the Dev class listed for this Core in kCatalogue. The device API
		// must carry a zero reply flag and the type it was built for.
		const auto *dev = dynamic_cast<const DevAPI_WBFMOCFPModule *>(bundle->devAPI());
		ASSERT_NE(dev, nullptr);
		EXPECT_EQ(dev->expectReply(), 0);
		EXPECT_EQ(dev->costype(), t);
		COSFactory::releaseCOSInstance(bundle);
	}
}

/* The match-on-host G3 device APIs report their sensor set's enrolment
 * sample count as both module values, without asking the module. */
TEST(Catalogue, G3ModuleValues)
{
	// Pairs each G3 device type with the enrolment sample count that getDeviceInfo must report, in
	// both module value fields.
	const std::pair<int, uint32_t> samplesOf[] = {
		{ 143, 20 }, { 158, 20 }, { 156, 20 }, { 157, 20 }, { 146, 16 }, { 147, 16 },
		{ 152, 16 }, { 153, 16 }, { 154, 16 }, { 155, 16 }, { 173, 16 }, { 174, 16 },
		{ 179, 16 }, { 180, 16 }, { 167, 6 },	{ 168, 6 },   { 181, 12 },
	};
	for (const auto &[t, samples] : samplesOf) {
		SCOPED_TRACE(testing::Message() << "device type " << t);
		COSInstance *bundle = nullptr;
		ASSERT_EQ(COSFactory::getCOSInstance(nullptr, t, &bundle), kOK);
		// Zeroing the struct means a field that getDeviceInfo leaves unwritten reads as 0. None of
		// the expected counts is 0, so a missed write shows up as a mismatch.
		_COSAPI_DevInfo info;
		std::memset(&info, 0, sizeof(info));
		// Both module-value flags are requested in one call, with a null handle and context. No
		// device is opened, so the values must come from the device API itself.
		EXPECT_EQ(bundle->devAPI()->getDeviceInfo(
				  nullptr, nullptr,
				  COSAPI_DEVINFO_MODULEVALUE | COSAPI_DEVINFO_MODULEVALUE2, &info),
			  kOK);
		EXPECT_EQ(info.moduleValueA, samples);
		EXPECT_EQ(info.moduleValueB, samples);
		COSFactory::releaseCOSInstance(bundle);
	}
}

/* The adapters' settings that the Cores make: the HID extra read forced to
 * 0 for 9 and 41 only, the wake prefix on 216 only, and the SPI key's
 * 200 ms pause. */
TEST(Catalogue, AdapterSettings)
{
	// The list holds seven types that use the HID adapter. The override flag is set only for 9 and
	// 41, and the override value reads 0 for all seven, so only the flag tells them apart.
	for (int t : { 9, 41, 140, 7, 40, 24, 183 }) {
		SCOPED_TRACE(testing::Message() << "device type " << t);
		COSInstance *bundle = nullptr;
		ASSERT_EQ(COSFactory::getCOSInstance(nullptr, t, &bundle), kOK);
		const auto *hid = dynamic_cast<const BaseAPIEx_HIDKey *>(bundle->baseAPI());
		ASSERT_NE(hid, nullptr);
		EXPECT_EQ(hid->hasExtraReadOverride(), t == 9 || t == 41);
		EXPECT_EQ(hid->getExtraReadOverride(), 0);
		COSFactory::releaseCOSInstance(bundle);
	}
	// 214 and 216 share SerialMOCAdvFPModuleCore. The Core's prefix flag and the serial adapter's
	// getter must agree, and both must be set only for 216.
	for (int t : { 214, 216 }) {
		SCOPED_TRACE(testing::Message() << "device type " << t);
		auto core = coreOf<SerialMOCAdvFPModuleCore>(t);
		ASSERT_NE(core, nullptr);
		EXPECT_EQ(core->lowPowerPrefix(), t == 216);
		COSInstance *bundle = nullptr;
		ASSERT_EQ(COSFactory::getCOSInstance(nullptr, t, &bundle), kOK);
		const auto *serial = dynamic_cast<const BaseAPIEx_SerialFPModule *>(bundle->baseAPI());
		ASSERT_NE(serial, nullptr);
		EXPECT_EQ(serial->getLowPowerPrefix(), t == 216);
		COSFactory::releaseCOSInstance(bundle);
	}
	// Type 210 builds the SPI key adapter, whose pause after reading must be 200 ms.
	COSInstance *bundle = nullptr;
	ASSERT_EQ(COSFactory::getCOSInstance(nullptr, 210, &bundle), kOK);
	const auto *spi = dynamic_cast<const BaseAPIEx_SPIKey *>(bundle->baseAPI());
	ASSERT_NE(spi, nullptr);
	EXPECT_EQ(spi->getPostReadSleep(), 200u);
	COSFactory::releaseCOSInstance(bundle);
}

} /* namespace */
