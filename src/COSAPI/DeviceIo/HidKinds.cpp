/* The HID device kinds: each kind's (vendor, product) pairs, its enumerator,
 * its send entry and its entry-point list. */
#include <cstddef>

#include "COSAPI/DeviceIo/Hid.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"

namespace {

// One (vendor, product) pair that a kind accepts. The kind lines below write these in brace form,
// as { kMaker, 0x0102 }.
struct UsbIdPair {
	uint16_t vendorId;
	uint16_t productId;
};

// Vendor ids come from UsbDeviceIds.h, while product ids stay inline in each kind's line.
constexpr uint16_t kMaker = COSAPI_USB_VID_MAKER;
constexpr uint16_t kVendorR = COSAPI_USB_VID_VENDOR_R;

// N is deduced from the kind's pair table, so the stack arrays below are sized exactly and a kind
// needs no separate count.
template<size_t N>
DeviceIoRet enumKind(const UsbIdPair (&pairs)[N], uint32_t code, void *ctx, char *paths,
		     size_t *length, size_t *count)
{
	// Hid_Inner_EnumDevice_Ex takes parallel arrays rather than pairs, so the table is split here.
	// Entry i of each array describes the same pair.
	uint16_t vendors[N];
	uint16_t products[N];
	uint32_t codes[N];
	for (size_t i = 0; i < N; ++i) {
		vendors[i] = pairs[i].vendorId;
		products[i] = pairs[i].productId;
		// Every pair of a kind carries the kind's single code. For example, SKFKey has two pairs:
		// N is 2, both vendors are kMaker, the products are 0x0009 and 0x100C, and codes is {21,
		// 21}.
		codes[i] = code;
	}
	// ctx, the path buffer, length and count pass through to the common enumerator unchanged.
	return Hid_Inner_EnumDevice_Ex(vendors, products, codes, N, ctx, paths, length, count);
}

} /* namespace */

/* A kind whose list names SEND as its exchange. */
#define HID_KIND_SENDING(NAME, CODE, SEND, ...)                                             \
	namespace {                                                                         \
	const UsbIdPair k##NAME##Pairs[] = { __VA_ARGS__ };                                 \
	}                                                                                   \
	extern "C" DeviceIoRet Hid_EnumDevice_##NAME##_Ex(void *ctx, char *paths,           \
							  size_t *length, size_t *count)    \
	{                                                                                   \
		return enumKind(k##NAME##Pairs, CODE, ctx, paths, length, count);           \
	}                                                                                   \
	extern "C" const DevFuncList g_Hid_##NAME##_FuncList = {                            \
		Hid_EnumDevice_##NAME##_Ex, Hid_Connect_Ex, Hid_DisConnect_Ex, SEND,        \
		Hid_Reset_Ex                                                                \
	};

/* A kind with a send entry of its own name; all of them run the one exchange. */
#define HID_KIND(NAME, CODE, ...)                                                           \
	extern "C" DeviceIoRet Hid_SendCmd_##NAME##_Ex(void *device, _deviceContext *ctx,   \
						       const unsigned char *input,          \
						       size_t inputLength,                  \
						       unsigned char *output,               \
						       size_t *outputLength)                \
	{                                                                                   \
		return Hid_Inner_SendCmd_Ex(device, ctx, input, inputLength, output,        \
					    outputLength);                                  \
	}                                                                                   \
	HID_KIND_SENDING(NAME, CODE, Hid_SendCmd_##NAME##_Ex, __VA_ARGS__)

// Each line defines one kind: the pair table k<NAME>Pairs, the extern "C" enumerator
// Hid_EnumDevice_<NAME>_Ex and the list g_Hid_<NAME>_FuncList, whose connect, disconnect and reset
// entries every kind shares. HID_KIND_SENDING lines name the send entry directly
// (Hid_SendCmd_SKF_Ex for SKFKey, otherwise Hid_SendCmd_Ex). HID_KIND lines also define
// Hid_SendCmd_<NAME>_Ex, which forwards its arguments unchanged to Hid_Inner_SendCmd_Ex. The
// number after the name is the code given to every pair of the kind, and a kind with several
// pairs, such as KV115, matches a device carrying any of them.
HID_KIND_SENDING(EWallet_Enterprise, 5, Hid_SendCmd_Ex, { kMaker, 0x0102 })
HID_KIND_SENDING(EWallet_Solo, 6, Hid_SendCmd_Ex, { kMaker, 0x0101 })
HID_KIND_SENDING(EWallet_Admin, 7, Hid_SendCmd_Ex, { kMaker, 0x0006 })
HID_KIND_SENDING(EWallet_Bio, 8, Hid_SendCmd_Ex, { kMaker, 0x0401 })
HID_KIND_SENDING(CommonKey, 9, Hid_SendCmd_Ex, { kMaker, 0x0701 })
HID_KIND_SENDING(FPKey, 10, Hid_SendCmd_Ex, { kMaker, 0x0901 })
HID_KIND(HBHome, 11, { kMaker, 0x0B01 })
HID_KIND_SENDING(Y5, 12, Hid_SendCmd_Ex, { kMaker, 0x00D9 })
HID_KIND_SENDING(SKFKey, 21, Hid_SendCmd_SKF_Ex, { kMaker, 0x0009 }, { kMaker, 0x100C })
HID_KIND(FPModuleKey, 22, { kMaker, 0x0C01 })
HID_KIND_SENDING(EWallet_Velt, 25, Hid_SendCmd_Ex, { kMaker, 0x0103 })
HID_KIND_SENDING(MultiCard_Reader, 26, Hid_SendCmd_Ex, { kMaker, 0x00D9 })
HID_KIND(FPModule, 29, { kMaker, 0x0F01 })
HID_KIND(CrestC2, 35, { kMaker, 0x0F04 })
HID_KIND(CrestC2Loader, 36, { kMaker, 0x0F03 })
HID_KIND(WBFLoader, 37, { kMaker, 0x0202 })
HID_KIND(CrestC2_QZR, 42, { kMaker, 0x0F05 }, { kMaker, 0x0F31 }, { kMaker, 0x0F32 },
	 { kMaker, 0x0F33 }, { kMaker, 0x0F34 }, { kMaker, 0x0F35 }, { kMaker, 0x0F36 },
	 { kMaker, 0x0F37 }, { kMaker, 0x0F38 }, { kMaker, 0x0F39 })
HID_KIND(CrestC2_MELFIN, 44, { kMaker, 0x0F06 })
HID_KIND(Legacy_GMKey, 45, { kMaker, 0x0803 })
HID_KIND(Dravik, 46, { kMaker, 0x0F0A }, { kMaker, 0x0F22 }, { kMaker, 0x0F25 },
	 { kMaker, 0x0F26 }, { kMaker, 0x0F27 }, { kMaker, 0x0F28 }, { kMaker, 0x0F29 },
	 { kMaker, 0x0F2A }, { kMaker, 0x0F2B }, { kMaker, 0x0F2C }, { kMaker, 0x0F2D },
	 { kMaker, 0x0F2E }, { kMaker, 0x0F2F })
HID_KIND(MOCH_QZR, 49, { kMaker, 0x0F09 })
HID_KIND(HD_Dravik, 53, { kMaker, 0x0F0C })
HID_KIND(MOCHLoader, 56, { kMaker, 0x0F07 })
HID_KIND(Vein_Tessik, 57, { kMaker, 0x0F0E })
HID_KIND(MOCLoader, 59, { kMaker, 0x0F20 })
HID_KIND(M432, 61, { kMaker, 0x0F41 })
HID_KIND(M432Loader, 62, { kMaker, 0x0F40 })
HID_KIND(Pelto, 63, { kMaker, 0x0F50 })
HID_KIND(Calvoria, 80, { kMaker, 0x0F51 })
HID_KIND(VSL853, 81, { kMaker, 0x0F52 })
HID_KIND(FawnelLoader, 83, { kMaker, 0x0F21 })
HID_KIND(KV115Loader, 90, { kMaker, 0x0F22 })
HID_KIND(KV115, 91, { kMaker, 0x0F23 }, { kMaker, 0x0F70 }, { kMaker, 0x0F71 },
	 { kMaker, 0x0F72 }, { kMaker, 0x0F73 }, { kMaker, 0x0F74 }, { kMaker, 0x0F75 },
	 { kMaker, 0x0F76 }, { kMaker, 0x0F77 }, { kMaker, 0x0F78 }, { kMaker, 0x0F79 },
	 { kMaker, 0x0F7A }, { kMaker, 0x0F7B }, { kMaker, 0x0F7C }, { kMaker, 0x0F7D },
	 { kMaker, 0x0F7E }, { kMaker, 0x0F7F })
HID_KIND(KV123Loader, 96, { kMaker, 0x0106 })
HID_KIND(KV124Loader, 103, { kMaker, 0x0F24 })
HID_KIND(RV817, 111, { kMaker, 0x0F61 }, { kMaker, 0x0F62 }, { kVendorR, 0x0820 })
HID_KIND(RV817Loader, 112, { kMaker, 0x0F60 })
HID_KIND(LockCommonLoader, 125, { kMaker, 0x0F00 })
