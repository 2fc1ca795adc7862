/*
 * Builds the single device-kind registry from a fixed table and keeps two parallel arrays, kind
 * codes and entry-point pointers, behind one mutex that every read and change takes. Enumeration
 * and connect read copies of slots through snapshot() and find(). addUserKind copies a caller's
 * list into userLists_ and points a slot at it, either a free slot or a built-in kind of the same
 * code from slot 32 on. deleteUserKind puts the built-in list back or frees the slot.
 */
#include "COSAPI/DeviceIo/DevRegistry.h"

#include <new>

#include "COSAPI/DeviceIo/BtEWallet.h"
#include "COSAPI/DeviceIo/CCID.h"
#include "COSAPI/DeviceIo/Hid.h"
#include "COSAPI/DeviceIo/MassStorage.h"
#include "COSAPI/DeviceIo/SerialComm.h"
#include "COSAPI/DeviceIo/USBWBF.h"

// Defined here with C linkage; the initialisers follow DevFuncList's member order: enumerate,
// connect, disconnect, send command, reset.
extern "C" const DevFuncList g_SerailComm_FuncList = {
	SerialComm_EnumDevice_Ex, SerialComm_Connect_Ex, SerialComm_DisConnect_Ex,
	SerialComm_SendCmd_Ex, SerialComm_Reset_Ex
};

namespace cosapi {
namespace deviceio {

namespace {

// The table index is the registry slot. Moving an entry across index 32 changes whether user kinds
// may take its code, and find() returns the lowest index.
struct BuiltinKind {
	uint32_t code;
	const DevFuncList *funcs;
};

/* Built-in kinds in registry order. A kind whose transport this library
 * does not build keeps its code without entry points (null): enumeration
 * skips it and connecting gives DEV_FUNC_INVALID. The comment names the
 * kind's entry-point list. */
const BuiltinKind kBuiltinTable[DevRegistry::kBuiltinKinds] = {
	{ 13, &g_CCID_FuncList },
	{ 5, &g_Hid_EWallet_Enterprise_FuncList },
	{ 6, &g_Hid_EWallet_Solo_FuncList },
	{ 7, &g_Hid_EWallet_Admin_FuncList },
	{ 8, &g_Hid_EWallet_Bio_FuncList },
	{ 9, &g_Hid_CommonKey_FuncList },
	{ 10, &g_Hid_FPKey_FuncList },
	{ 11, &g_Hid_HBHome_FuncList },
	{ 12, &g_Hid_Y5_FuncList },
	{ 15, &g_BluetoothCommon_FuncList },
	{ 16, &g_MassStorage_FuncList },
	{ 17, &g_MassLumo5918_FuncList },
	{ 18, &g_MassLumo5027_FuncList },
	{ 19, &g_MassLumo483_FuncList },
	{ 20, &g_SerailComm_FuncList },
	{ 21, &g_Hid_SKFKey_FuncList },
	{ 22, &g_Hid_FPModuleKey_FuncList },
	{ 23, &g_MassQELMDisk_FuncList },
	{ 24, &g_MassBlockDisk_FuncList },
	{ 25, &g_Hid_EWallet_Velt_FuncList },
	{ 26, &g_Hid_MultiCard_Reader_FuncList },
	{ 27, &g_MassOstelDisk1_FuncList },
	{ 32, &g_MassOstelDisk2_FuncList },
	{ 33, &g_MassOstelDisk3_FuncList },
	{ 28, &g_MassFPDiskLoader_FuncList },
	{ 29, &g_Hid_FPModule_FuncList },
	{ 30, &g_USBWBF_FuncList },
	{ 31, &g_MassFPDisk_TestCOS_FuncList },
	{ 34, &g_MassHalboM431_FuncList },
	{ 35, &g_Hid_CrestC2_FuncList },
	{ 36, &g_Hid_CrestC2Loader_FuncList },
	{ 37, &g_Hid_WBFLoader_FuncList },
	{ 38, &g_MassTFCard_FuncList },
	{ 39, &g_BluetoothKeyboard_FuncList },
	{ 42, &g_Hid_CrestC2_QZR_FuncList },
	{ 43, &g_MassTessikDisk_FuncList },
	{ 44, &g_Hid_CrestC2_MELFIN_FuncList },
	{ 45, &g_Hid_Legacy_GMKey_FuncList },
	{ 46, &g_Hid_Dravik_FuncList },
	{ 47, &g_USBWBF_MOH_QZR_FuncList },
	{ 48, &g_USBWBF_MOCH_QZR_FuncList },
	{ 49, &g_Hid_MOCH_QZR_FuncList },
	{ 50, &g_MassTaxDisk_FuncList },
	{ 52, &g_CCID_THMLoader_FuncList },
	{ 53, &g_Hid_HD_Dravik_FuncList },
	{ 54, &g_USBWBF_MOS_Dravik_FuncList },
	{ 55, &g_USBWBF_MOH_M632_FuncList },
	{ 56, &g_Hid_MOCHLoader_FuncList },
	{ 57, &g_Hid_Vein_Tessik_FuncList },
	{ 58, &g_USBWBF_MOH_7WEX_FuncList },
	{ 59, &g_Hid_MOCLoader_FuncList },
	{ 60, &g_BluetoothPrinter_FuncList },
	{ 61, &g_Hid_M432_FuncList },
	{ 62, &g_Hid_M432Loader_FuncList },
	{ 63, &g_Hid_Pelto_FuncList },
	{ 64, &g_USBWBF_Pelto_FuncList },
	{ 65, &g_USBWBF_MOS_M631_EW264_FuncList },
	{ 66, &g_USBWBF_MOS_M631_Z7_FuncList },
	{ 67, &g_USBWBF_DOVA_FuncList },
	{ 68, &g_USBWBF_MOCH_9KAL_FuncList },
	{ 69, &g_USBWBF_MOCH_853_7WEX_FuncList },
	{ 70, &g_USBWBF_MOCH_853_KV_FuncList },
	{ 71, &g_USBWBF_MOCH_OMBRIL_FuncList },
	{ 72, &g_USBWBF_MOCH_QZR_8H41_FuncList },
	{ 73, &g_USBWBF_MOCH_M535_FuncList },
	{ 74, &g_USBWBF_MOS_WEMOK_QNV52_FuncList },
	{ 75, &g_USBWBF_MOS_WEMOK_Z7_FuncList },
	{ 76, &g_USBWBF_DOVA_Loader_FuncList },
	{ 77, &g_USBWBF_MOCH_QB27_FuncList },
	{ 78, &g_USBWBF_DOVA96_FuncList },
	{ 79, &g_USBWBF_Brennix_FuncList },
	{ 80, &g_Hid_Calvoria_FuncList },
	{ 81, &g_Hid_VSL853_FuncList },
	{ 82, &g_USBWBF_Fawnel_FuncList },
	{ 83, &g_Hid_FawnelLoader_FuncList },
	{ 84, &g_USBWBF_Vindary_FuncList },
	{ 85, &g_USBWBF_MOCH_KV114_FuncList },
	{ 86, &g_USBWBF_MOCH_KV117_FuncList },
	{ 87, &g_USBWBF_KV118_FuncList },
	{ 89, &g_USBWBF_MOCH_KV115_FuncList },
	{ 90, &g_Hid_KV115Loader_FuncList },
	{ 91, &g_Hid_KV115_FuncList },
	{ 92, &g_USBWBF_MOCH_Keyboard_FuncList },
	{ 93, &g_USBWBF_Mock_SPI_FuncList },
	{ 94, &g_USBWBF_KV124_FuncList },
	{ 95, &g_USBWBF_ZediBootloader_FuncList },
	{ 96, &g_Hid_KV123Loader_FuncList },
	{ 97, &g_USBWBF_C2G853E_FuncList },
	{ 98, &g_USBWBF_KV122_FuncList },
	{ 99, &g_USBWBF_Vein_Tessik_FuncList },
	{ 100, &g_USBWBF_KV126_FuncList },
	{ 101, &g_USBWBF_KV3XX_FuncList },
	{ 103, &g_Hid_KV124Loader_FuncList },
	{ 104, &g_USBWBF_MOCH_Fido_7wex_FuncList },
	{ 105, &g_USBWBF_SKFKey_FuncList },
	{ 106, &g_USBWBF_Common80_FuncList },
	{ 107, &g_MassBlock2Disk_FuncList },
	{ 108, &g_MassKVDisk_FuncList },
	{ 109, &g_USBWBF_KV124B_FuncList },
	{ 110, &g_USBWBF_KV123_FuncList },
	{ 111, &g_Hid_RV817_FuncList },
	{ 112, &g_Hid_RV817Loader_FuncList },
	{ 113, &g_USBWBF_W437_FuncList },
	{ 115, &g_USBWBF_WirelessKey_FuncList },
	{ 116, &g_USBWBF_Common96_FuncList },
	{ 117, &g_USBWBF_Common160_FuncList },
	{ 118, &g_USBWBF_DownloadTool_FuncList },
	{ 120, &g_USBWBF_Yelvan_FuncList },
	{ 121, &g_USBWBF_LockModule_FuncList },
	{ 123, &g_Mass_VERIN_Disk_FuncList },
	{ 124, &g_USBWBF_LUSE_FuncList },
	{ 125, &g_Hid_LockCommonLoader_FuncList },
};

} /* namespace */

// Allocated on first use and never freed; the static is initialised once even when first callers
// race.
DevRegistry &DevRegistry::instance()
{
	/* Never destroyed: transports may still be used at exit. */
	static DevRegistry *registry = new DevRegistry();
	return *registry;
}

// Runs inside that one-time initialisation, so no lock is needed. Slots from kBuiltinKinds on get
// code 0 and no list: with 128 slots and 112 built-ins, slots 112..127 start free.
DevRegistry::DevRegistry()
{
	for (size_t i = 0; i < kSlots; ++i) {
		g_DevTypeList[i] = i < kBuiltinKinds ? kBuiltinTable[i].code : 0;
		g_DevFuncLists[i] = i < kBuiltinKinds ? kBuiltinTable[i].funcs : nullptr;
	}
}

std::array<DevRegistry::Slot, DevRegistry::kSlots> DevRegistry::snapshot() const
{
	std::array<Slot, kSlots> slots;
	// The lock covers the whole copy, so the result is one consistent state even while kinds
	// change. A slot without a list keeps zeroed funcs.
	std::lock_guard<std::mutex> lock(mutex_);
	for (size_t i = 0; i < kSlots; ++i) {
		slots[i].code = g_DevTypeList[i];
		slots[i].hasFuncs = g_DevFuncLists[i] != nullptr;
		if (g_DevFuncLists[i])
			slots[i].funcs = *g_DevFuncLists[i];
	}
	return slots;
}

bool DevRegistry::find(uint32_t code, Slot &slot) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Scans from slot 0 and stops at the first match. addUserKind refuses codes held below slot 32
	// and reuses an existing slot of the same code above it, so a found code sits in one slot.
	for (size_t i = 0; i < kSlots; ++i) {
		if (g_DevTypeList[i] != code)
			continue;
		slot.code = code;
		slot.hasFuncs = g_DevFuncLists[i] != nullptr;
		// A slot without a list gives zeroed funcs with hasFuncs false, which connect reports as
		// DEV_FUNC_INVALID.
		slot.funcs = g_DevFuncLists[i] ? *g_DevFuncLists[i] : DevFuncList{};
		return true;
	}
	return false;
}

// Callers hold mutex_. Searching for code 0 finds the first free user slot; kSlots means no match.
size_t DevRegistry::findUserSlotLocked(uint32_t code) const
{
	for (size_t i = kFirstUserSlot; i < kSlots; ++i)
		if (g_DevTypeList[i] == code)
			return i;
	return kSlots;
}

// For example, code 30 (slot 26) is refused. Code 42 (slot 32) keeps its slot but gets the
// caller's entry points. An unused code such as 200 takes slot 112 while no user kind exists.
DeviceIoRet DevRegistry::addUserKind(uint32_t code, const DevFuncList *funcs)
{
	if (code == 0 || !funcs)
		return DEVIO_ARGUMENTBAD;
	/* A built-in kind below the user slots would always be found first:
	 * a user kind of its code could never be connected. */
	for (size_t i = 0; i < kFirstUserSlot; ++i)
		if (kBuiltinTable[i].code == code)
			return DEVIO_DEVTYPE_INVALID;

	std::lock_guard<std::mutex> lock(mutex_);
	size_t slot = findUserSlotLocked(code);
	// A code already present is found first, so adding it again replaces its list instead of using
	// a second slot.
	if (slot == kSlots)
		slot = findUserSlotLocked(0);
	if (slot == kSlots)
		return DEVIO_DEVTYPE_INVALID;
	// The caller's list is copied, so it need not outlive the call; a failed allocation returns
	// before any slot changes.
	std::unique_ptr<DevFuncList> copy(new (std::nothrow) DevFuncList(*funcs));
	if (!copy)
		return DEVIO_HOST_MEMORY;
	g_DevTypeList[slot] = code;
	// The slot points at the new copy before the move frees any earlier copy, both under the lock,
	// so no reader copies from a freed list.
	g_DevFuncLists[slot] = copy.get();
	userLists_[slot] = std::move(copy);
	return DEVIO_OK;
}

// Only slots 32..127 are searched, so a kind below them gives DEVTYPE_INVALID. A built-in kind
// from 32 on is reported even when it was never replaced. A null out only tests presence.
DeviceIoRet DevRegistry::getUserKind(uint32_t code, DevFuncList *out) const
{
	if (code == 0)
		return DEVIO_ARGUMENTBAD;
	std::lock_guard<std::mutex> lock(mutex_);
	const size_t slot = findUserSlotLocked(code);
	if (slot == kSlots)
		return DEVIO_DEVTYPE_INVALID;
	if (!g_DevFuncLists[slot])
		return DEVIO_DEV_FUNC_INVALID;
	if (out)
		*out = *g_DevFuncLists[slot];
	return DEVIO_OK;
}

DeviceIoRet DevRegistry::deleteUserKind(uint32_t code)
{
	if (code == 0)
		return DEVIO_ARGUMENTBAD;
	std::lock_guard<std::mutex> lock(mutex_);
	const size_t slot = findUserSlotLocked(code);
	if (slot == kSlots)
		return DEVIO_DEVTYPE_INVALID;
	if (slot < kBuiltinKinds) {
		/* A built-in kind stays; only a user replacement goes. */
		if (!userLists_[slot])
			return DEVIO_DEVTYPE_INVALID;
		// The code never changed here, so only the list pointer returns to the table's.
		g_DevFuncLists[slot] = kBuiltinTable[slot].funcs;
		userLists_[slot].reset();
		return DEVIO_OK;
	}
	// Code 0 frees the slot for a later kind. Open handles carry their own copy of the entry
	// points and are unaffected.
	g_DevTypeList[slot] = 0;
	g_DevFuncLists[slot] = nullptr;
	userLists_[slot].reset();
	return DEVIO_OK;
}

uint32_t DevRegistry::code(size_t slot) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	// An out-of-range slot gives 0 (and null below) instead of reading past the arrays.
	return slot < kSlots ? g_DevTypeList[slot] : 0;
}

const DevFuncList *DevRegistry::funcs(size_t slot) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return slot < kSlots ? g_DevFuncLists[slot] : nullptr;
}

DeviceIoRet DevRegistry::standInBelowUserSlots(size_t slot, const DevFuncList *funcs)
{
	// Only slots 0..31 are accepted; kinds from 32 on change through addUserKind and
	// deleteUserKind.
	if (slot >= kFirstUserSlot)
		return DEVIO_ARGUMENTBAD;
	// The copy is made before locking; a failed allocation leaves the slot as it was.
	std::unique_ptr<DevFuncList> copy;
	if (funcs) {
		copy.reset(new (std::nothrow) DevFuncList(*funcs));
		if (!copy)
			return DEVIO_HOST_MEMORY;
	}
	std::lock_guard<std::mutex> lock(mutex_);
	// A null funcs points the slot back at the built-in list, and moving the empty pointer frees
	// any earlier copy. The code is never changed.
	g_DevFuncLists[slot] = copy ? copy.get() : kBuiltinTable[slot].funcs;
	userLists_[slot] = std::move(copy);
	return DEVIO_OK;
}

} /* namespace deviceio */
} /* namespace cosapi */
