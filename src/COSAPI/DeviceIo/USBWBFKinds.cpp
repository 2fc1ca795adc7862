/* The vendor-class USB device kinds: each kind's (vendor, product) pairs,
 * its enumerator and its entry-point list. */
#include <cstddef>

#include "COSAPI/DeviceIo/USBWBF.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"

namespace {

// One (vendor, product) pair that a kind's enumerator accepts.
struct UsbIdPair {
	uint16_t vendorId;
	uint16_t productId;
};

// The vendor ID that most pairs below use.
constexpr uint16_t kMaker = COSAPI_USB_VID_MAKER;

// Splits a kind's pairs into the parallel vendor and product arrays that
// USBWBF_Inner_EnumDevice_Ex takes, plus a codes array that repeats the kind's code at every
// index. N is deduced from the pair array, so the count passed on always matches the list. For
// example, Common80's 21 pairs give three stack arrays of 21 entries, each code 106.
template<size_t N>
DeviceIoRet enumKind(const UsbIdPair (&pairs)[N], uint32_t code, void *ctx, char *paths,
		     size_t *length, size_t *count)
{
	uint16_t vendors[N];
	uint16_t products[N];
	uint32_t codes[N];
	for (size_t i = 0; i < N; ++i) {
		vendors[i] = pairs[i].vendorId;
		products[i] = pairs[i].productId;
		codes[i] = code;
	}
	// ctx, paths, length and count pass through unchanged, so every kind follows the same output
	// rules.
	return USBWBF_Inner_EnumDevice_Ex(vendors, products, codes, N, ctx, paths, length, count);
}

} /* namespace */

// Each use defines the kind's pair array k<NAME>Pairs in the anonymous namespace, an extern "C"
// enumerator USBWBF_EnumDevice_<NAME>_Ex that hands those pairs and CODE to enumKind, and
// g_USBWBF_<NAME>_FuncList. That list pairs the enumerator with the shared connect, disconnect,
// send and reset entry points, so kinds differ only in how they enumerate. For example,
// USBWBF_KIND(Pelto, 64, { kMaker, 0x0F11 }) gives an enumerator that lists devices of that one
// pair under code 64. NAME must be unique, since every symbol is built from it.
#define USBWBF_KIND(NAME, CODE, ...)                                                         \
	namespace {                                                                          \
	const UsbIdPair k##NAME##Pairs[] = { __VA_ARGS__ };                                  \
	}                                                                                    \
	extern "C" DeviceIoRet USBWBF_EnumDevice_##NAME##_Ex(void *ctx, char *paths,         \
							     size_t *length, size_t *count)  \
	{                                                                                    \
		return enumKind(k##NAME##Pairs, CODE, ctx, paths, length, count);            \
	}                                                                                    \
	extern "C" const DevFuncList g_USBWBF_##NAME##_FuncList = {                          \
		USBWBF_EnumDevice_##NAME##_Ex, USBWBF_Connect_Ex, USBWBF_DisConnect_Ex,      \
		USBWBF_SendCmd_Ex, USBWBF_Reset_Ex                                           \
	};

namespace {
// The base kind is written out by hand because its names have no NAME part, and the macro would
// put an extra underscore before _Ex.
const UsbIdPair kBasePairs[] = { { kMaker, 0x0201 } };
}

extern "C" DeviceIoRet USBWBF_EnumDevice_Ex(void *ctx, char *paths, size_t *length, size_t *count)
{
	return enumKind(kBasePairs, 30, ctx, paths, length, count);
}

// The entries are in the same order the macro uses: enumerator, connect, disconnect, send, reset.
extern "C" const DevFuncList g_USBWBF_FuncList = { USBWBF_EnumDevice_Ex, USBWBF_Connect_Ex,
						   USBWBF_DisConnect_Ex, USBWBF_SendCmd_Ex,
						   USBWBF_Reset_Ex };

// A kind may list several pairs, and all of them enumerate under the one code. For example,
// MOH_QZR's seven product IDs all report 47.
USBWBF_KIND(MOH_QZR, 47, { kMaker, 0x0F08 }, { kMaker, 0x0F3A }, { kMaker, 0x0F3B },
	    { kMaker, 0x0F3C }, { kMaker, 0x0F3D }, { kMaker, 0x0F3E }, { kMaker, 0x0F3F })
USBWBF_KIND(MOCH_QZR, 48, { kMaker, 0x0F09 })
USBWBF_KIND(MOS_Dravik, 54, { kMaker, 0x0F0B })
USBWBF_KIND(MOH_M632, 55, { kMaker, 0x0F0D })
USBWBF_KIND(MOH_7WEX, 58, { kMaker, 0x0F0F })
USBWBF_KIND(Pelto, 64, { kMaker, 0x0F11 })
USBWBF_KIND(MOS_M631_EW264, 65, { kMaker, 0x0F12 })
USBWBF_KIND(MOS_M631_Z7, 66, { kMaker, 0x0F13 })
USBWBF_KIND(DOVA, 67, { kMaker, 0x0F14 })
USBWBF_KIND(MOCH_9KAL, 68, { kMaker, 0x1000 })
USBWBF_KIND(MOCH_853_7WEX, 69, { kMaker, 0x1010 })
USBWBF_KIND(MOCH_853_KV, 70, { kMaker, 0x1001 })
USBWBF_KIND(MOCH_OMBRIL, 71, { kMaker, 0x1002 })
USBWBF_KIND(MOCH_QZR_8H41, 72, { kMaker, 0x1011 })
USBWBF_KIND(MOCH_M535, 73, { kMaker, 0x1003 })
USBWBF_KIND(MOS_WEMOK_QNV52, 74, { kMaker, 0x1004 })
USBWBF_KIND(MOS_WEMOK_Z7, 75, { kMaker, 0x1006 })
USBWBF_KIND(DOVA_Loader, 76, { kMaker, 0x0105 })
USBWBF_KIND(MOCH_QB27, 77, { kMaker, 0x1012 })
USBWBF_KIND(DOVA96, 78, { kMaker, 0x0F15 })
USBWBF_KIND(Brennix, 79, { kMaker, 0x1020 })
USBWBF_KIND(Fawnel, 82, { kMaker, 0x1021 })
USBWBF_KIND(Vindary, 84, { kMaker, 0x1005 })
USBWBF_KIND(MOCH_KV114, 85, { kMaker, 0x1007 })
USBWBF_KIND(MOCH_KV117, 86, { kMaker, 0x1009 })
USBWBF_KIND(KV118, 87, { kMaker, 0x100A })
USBWBF_KIND(MOCH_KV115, 89, { kMaker, 0x1008 }, { kMaker, 0x105B })
USBWBF_KIND(MOCH_Keyboard, 92, { kMaker, 0x1014 })
USBWBF_KIND(Mock_SPI, 93, { kMaker, 0x0F16 })
USBWBF_KIND(KV124, 94, { kMaker, 0x1030 })
USBWBF_KIND(ZediBootloader, 95, { COSAPI_USB_VID_ZEDI_BOOTROM, 0x1000 },
	    { COSAPI_USB_VID_ZEDI_BOOTROM, 0x1002 })
USBWBF_KIND(C2G853E, 97, { kMaker, 0x1052 })
USBWBF_KIND(KV122, 98, { kMaker, 0x1024 })
USBWBF_KIND(Vein_Tessik, 99, { kMaker, 0x0F17 })
USBWBF_KIND(KV126, 100, { kMaker, 0x1051 })
USBWBF_KIND(KV3XX, 101, { kMaker, 0x1053 })
USBWBF_KIND(MOCH_Fido_7wex, 104, { kMaker, 0x1013 })
USBWBF_KIND(SKFKey, 105, { kMaker, 0x100B }, { kMaker, 0x100F })
USBWBF_KIND(Common80, 106, { kMaker, 0x1055 }, { kMaker, 0x1056 }, { kMaker, 0x105A },
	    { kMaker, 0x8001 }, { kMaker, 0x8020 }, { kMaker, 0x8021 }, { kMaker, 0x8022 },
	    { kMaker, 0x8023 }, { kMaker, 0x8024 }, { kMaker, 0x8025 }, { kMaker, 0x8026 },
	    { kMaker, 0x8027 }, { kMaker, 0x8028 }, { kMaker, 0x8029 }, { kMaker, 0x802A },
	    { kMaker, 0x802B }, { kMaker, 0x802C }, { kMaker, 0x802D }, { kMaker, 0x802E },
	    { kMaker, 0x802F }, { kMaker, 0x0F73 })
USBWBF_KIND(KV124B, 109, { kMaker, 0x1058 })
USBWBF_KIND(KV123, 110, { kMaker, 0x1023 })
USBWBF_KIND(W437, 113, { kMaker, 0x1059 }, { kMaker, 0x100E })
USBWBF_KIND(WirelessKey, 115, { kMaker, 0x100D })
USBWBF_KIND(Common96, 116, { kMaker, 0x8050 }, { kMaker, 0x8051 }, { kMaker, 0x8052 },
	    { kMaker, 0x8053 }, { kMaker, 0x8054 }, { kMaker, 0x8055 }, { kMaker, 0x8056 },
	    { kMaker, 0x8057 }, { kMaker, 0x8058 }, { kMaker, 0x8059 }, { kMaker, 0x805A },
	    { kMaker, 0x805B }, { kMaker, 0x805C }, { kMaker, 0x805D }, { kMaker, 0x805E },
	    { kMaker, 0x805F })
USBWBF_KIND(Common160, 117, { COSAPI_USB_VID_VENDOR_A, 0x2636 }, { kMaker, 0x0F72 })
USBWBF_KIND(DownloadTool, 118, { kMaker, 0x9999 })
USBWBF_KIND(Yelvan, 120, { COSAPI_USB_VID_VENDOR_B, 0x6500 })
USBWBF_KIND(LockModule, 121, { kMaker, 0x0F19 })
USBWBF_KIND(LUSE, 124, { kMaker, 0x1090 })
