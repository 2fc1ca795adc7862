/* The HID device kinds as the tests expect them, written out by hand: code,
 * entry points by name, and every (vendor, product) pair. */
#ifndef TESTS_COSAPI_DEVICEIO_HID_HIDKINDTABLE_H
#define TESTS_COSAPI_DEVICEIO_HID_HIDKINDTABLE_H

#include <cstdint>
#include <utility>
#include <vector>

#include "COSAPI/DeviceIo/Hid.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"

namespace hidtest {

/* The vendor id of every pair in the table except one; kVendorR appears only in the code-111 row,
   which mixes both vendors. */
constexpr uint16_t kMaker = COSAPI_USB_VID_MAKER;
constexpr uint16_t kVendorR = COSAPI_USB_VID_VENDOR_R;

/* One row of the expected registry. code is matched against DevRegistry codes, funcs is compared
   by pointer identity, enumerate and send are called directly by the tests, and pairs is the exact
   set of (vendor, product) ids that enumerate must report, neither more nor fewer. */
struct HidKind {
	uint32_t code;
	const char *name;
	const DevFuncList *funcs;
	DevEnumDeviceFunc enumerate;
	DevSendCmdFunc send;
	std::vector<std::pair<uint16_t, uint16_t>> pairs;
};

/* Builds maker pairs from first to last, both ends included, so makerRange(0x0F31, 0x0F39) yields
   nine pairs. The counter is uint32_t so that a last of 0xFFFF still ends the loop instead of
   wrapping. If first is greater than last, the result is empty. */
inline std::vector<std::pair<uint16_t, uint16_t>> makerRange(uint16_t first, uint16_t last)
{
	std::vector<std::pair<uint16_t, uint16_t>> pairs;
	for (uint32_t pid = first; pid <= last; ++pid)
		pairs.push_back({ kMaker, static_cast<uint16_t>(pid) });
	return pairs;
}

/* Appends b after a, keeping the order of both. Duplicates are kept, so a pair listed in both
   inputs counts twice. */
inline std::vector<std::pair<uint16_t, uint16_t>>
join(std::vector<std::pair<uint16_t, uint16_t>> a, const std::vector<std::pair<uint16_t, uint16_t>> &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

/* Pastes NAME into g_Hid_<NAME>_FuncList and Hid_EnumDevice_<NAME>_Ex, so a row compiles only if
   both symbols exist. #NAME becomes the label printed on failures. The pair list is taken
   variadically because its braces hold commas. */
#define HIDTEST_KIND(NAME, CODE, SEND, ...)                                                  \
	HidKind                                                                              \
	{                                                                                    \
		CODE, #NAME, &g_Hid_##NAME##_FuncList, Hid_EnumDevice_##NAME##_Ex, SEND,     \
			__VA_ARGS__                                                          \
	}
/* For kinds whose send entry is their own Hid_SendCmd_<NAME>_Ex, rather than the shared
   Hid_SendCmd_Ex or Hid_SendCmd_SKF_Ex. */
#define HIDTEST_OWN(NAME, CODE, ...) HIDTEST_KIND(NAME, CODE, Hid_SendCmd_##NAME##_Ex, __VA_ARGS__)
/* Wraps braced pairs into a vector. The macro is variadic because the preprocessor would split {
   m, 0x0102 } at its comma. */
#define HIDTEST_MAKER(...) std::vector<std::pair<uint16_t, uint16_t>>{ __VA_ARGS__ }

/* In registry order. */
inline std::vector<HidKind> hidKinds()
{
	/* There are 38 rows with 78 pairs in all. Product 0x00D9 appears under codes 12 and 26, and
	   0x0F22 under 46 and 90, so only 76 pairs are distinct. The enumeration test asserts all
	   three counts. */
	const uint16_t m = kMaker;
	return {
		HIDTEST_KIND(EWallet_Enterprise, 5, Hid_SendCmd_Ex, HIDTEST_MAKER({ m, 0x0102 })),
		HIDTEST_KIND(EWallet_Solo, 6, Hid_SendCmd_Ex, HIDTEST_MAKER({ m, 0x0101 })),
		HIDTEST_KIND(EWallet_Admin, 7, Hid_SendCmd_Ex, HIDTEST_MAKER({ m, 0x0006 })),
		HIDTEST_KIND(EWallet_Bio, 8, Hid_SendCmd_Ex, HIDTEST_MAKER({ m, 0x0401 })),
		HIDTEST_KIND(CommonKey, 9, Hid_SendCmd_Ex, HIDTEST_MAKER({ m, 0x0701 })),
		HIDTEST_KIND(FPKey, 10, Hid_SendCmd_Ex, HIDTEST_MAKER({ m, 0x0901 })),
		HIDTEST_OWN(HBHome, 11, HIDTEST_MAKER({ m, 0x0B01 })),
		HIDTEST_KIND(Y5, 12, Hid_SendCmd_Ex, HIDTEST_MAKER({ m, 0x00D9 })),
		HIDTEST_KIND(SKFKey, 21, Hid_SendCmd_SKF_Ex, HIDTEST_MAKER({ m, 0x0009 }, { m, 0x100C })),
		HIDTEST_OWN(FPModuleKey, 22, HIDTEST_MAKER({ m, 0x0C01 })),
		HIDTEST_KIND(EWallet_Velt, 25, Hid_SendCmd_Ex, HIDTEST_MAKER({ m, 0x0103 })),
		HIDTEST_KIND(MultiCard_Reader, 26, Hid_SendCmd_Ex, HIDTEST_MAKER({ m, 0x00D9 })),
		HIDTEST_OWN(FPModule, 29, HIDTEST_MAKER({ m, 0x0F01 })),
		HIDTEST_OWN(CrestC2, 35, HIDTEST_MAKER({ m, 0x0F04 })),
		HIDTEST_OWN(CrestC2Loader, 36, HIDTEST_MAKER({ m, 0x0F03 })),
		HIDTEST_OWN(WBFLoader, 37, HIDTEST_MAKER({ m, 0x0202 })),
		HIDTEST_OWN(CrestC2_QZR, 42, join(HIDTEST_MAKER({ m, 0x0F05 }), makerRange(0x0F31, 0x0F39))),
		HIDTEST_OWN(CrestC2_MELFIN, 44, HIDTEST_MAKER({ m, 0x0F06 })),
		HIDTEST_OWN(Legacy_GMKey, 45, HIDTEST_MAKER({ m, 0x0803 })),
		HIDTEST_OWN(Dravik, 46,
			    join(HIDTEST_MAKER({ m, 0x0F0A }, { m, 0x0F22 }), makerRange(0x0F25, 0x0F2F))),
		HIDTEST_OWN(MOCH_QZR, 49, HIDTEST_MAKER({ m, 0x0F09 })),
		HIDTEST_OWN(HD_Dravik, 53, HIDTEST_MAKER({ m, 0x0F0C })),
		HIDTEST_OWN(MOCHLoader, 56, HIDTEST_MAKER({ m, 0x0F07 })),
		HIDTEST_OWN(Vein_Tessik, 57, HIDTEST_MAKER({ m, 0x0F0E })),
		HIDTEST_OWN(MOCLoader, 59, HIDTEST_MAKER({ m, 0x0F20 })),
		HIDTEST_OWN(M432, 61, HIDTEST_MAKER({ m, 0x0F41 })),
		HIDTEST_OWN(M432Loader, 62, HIDTEST_MAKER({ m, 0x0F40 })),
		HIDTEST_OWN(Pelto, 63, HIDTEST_MAKER({ m, 0x0F50 })),
		HIDTEST_OWN(Calvoria, 80, HIDTEST_MAKER({ m, 0x0F51 })),
		HIDTEST_OWN(VSL853, 81, HIDTEST_MAKER({ m, 0x0F52 })),
		HIDTEST_OWN(FawnelLoader, 83, HIDTEST_MAKER({ m, 0x0F21 })),
		HIDTEST_OWN(KV115Loader, 90, HIDTEST_MAKER({ m, 0x0F22 })),
		HIDTEST_OWN(KV115, 91, join(HIDTEST_MAKER({ m, 0x0F23 }), makerRange(0x0F70, 0x0F7F))),
		HIDTEST_OWN(KV123Loader, 96, HIDTEST_MAKER({ m, 0x0106 })),
		HIDTEST_OWN(KV124Loader, 103, HIDTEST_MAKER({ m, 0x0F24 })),
		HIDTEST_OWN(RV817, 111, HIDTEST_MAKER({ m, 0x0F61 }, { m, 0x0F62 }, { kVendorR, 0x0820 })),
		HIDTEST_OWN(RV817Loader, 112, HIDTEST_MAKER({ m, 0x0F60 })),
		HIDTEST_OWN(LockCommonLoader, 125, HIDTEST_MAKER({ m, 0x0F00 })),
	};
}

#undef HIDTEST_MAKER
#undef HIDTEST_OWN
#undef HIDTEST_KIND

} /* namespace hidtest */

#endif
