/* The kind registry: the built-in slot layout and the user-kind calls. */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "COSAPI/DeviceIo/DevRegistry.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/BtEWallet.h"
#include "COSAPI/DeviceIo/CCID.h"
#include "COSAPI/DeviceIo/Hid.h"
#include "COSAPI/DeviceIo/MassStorage.h"
#include "COSAPI/DeviceIo/SerialComm.h"
#include "COSAPI/DeviceIo/USBWBF.h"

namespace {

using cosapi::deviceio::DevRegistry;

/* Kind codes of the 112 built-in slots, in registry order. */
const uint32_t kBuiltinOrder[112] = {
	13, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 32,
	33, 28, 29, 30, 31, 34, 35, 36, 37, 38, 39, 42, 43, 44, 45, 46, 47, 48, 49, 50, 52, 53,
	54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75,
	76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98,
	99, 100, 101, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 115, 116, 117, 118,
	120, 121, 123, 124, 125,
};

/* The vendor-class USB kinds and their entry-point lists. */
const std::vector<std::pair<uint32_t, const DevFuncList *>> kUsbKinds = {
	{ 30, &g_USBWBF_FuncList },
	{ 47, &g_USBWBF_MOH_QZR_FuncList },
	{ 48, &g_USBWBF_MOCH_QZR_FuncList },
	{ 54, &g_USBWBF_MOS_Dravik_FuncList },
	{ 55, &g_USBWBF_MOH_M632_FuncList },
	{ 58, &g_USBWBF_MOH_7WEX_FuncList },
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
	{ 82, &g_USBWBF_Fawnel_FuncList },
	{ 84, &g_USBWBF_Vindary_FuncList },
	{ 85, &g_USBWBF_MOCH_KV114_FuncList },
	{ 86, &g_USBWBF_MOCH_KV117_FuncList },
	{ 87, &g_USBWBF_KV118_FuncList },
	{ 89, &g_USBWBF_MOCH_KV115_FuncList },
	{ 92, &g_USBWBF_MOCH_Keyboard_FuncList },
	{ 93, &g_USBWBF_Mock_SPI_FuncList },
	{ 94, &g_USBWBF_KV124_FuncList },
	{ 95, &g_USBWBF_ZediBootloader_FuncList },
	{ 97, &g_USBWBF_C2G853E_FuncList },
	{ 98, &g_USBWBF_KV122_FuncList },
	{ 99, &g_USBWBF_Vein_Tessik_FuncList },
	{ 100, &g_USBWBF_KV126_FuncList },
	{ 101, &g_USBWBF_KV3XX_FuncList },
	{ 104, &g_USBWBF_MOCH_Fido_7wex_FuncList },
	{ 105, &g_USBWBF_SKFKey_FuncList },
	{ 106, &g_USBWBF_Common80_FuncList },
	{ 109, &g_USBWBF_KV124B_FuncList },
	{ 110, &g_USBWBF_KV123_FuncList },
	{ 113, &g_USBWBF_W437_FuncList },
	{ 115, &g_USBWBF_WirelessKey_FuncList },
	{ 116, &g_USBWBF_Common96_FuncList },
	{ 117, &g_USBWBF_Common160_FuncList },
	{ 118, &g_USBWBF_DownloadTool_FuncList },
	{ 120, &g_USBWBF_Yelvan_FuncList },
	{ 121, &g_USBWBF_LockModule_FuncList },
	{ 124, &g_USBWBF_LUSE_FuncList },
};

// Searches all 128 slots and returns 128 when the code is absent, which the callers' checks
// against 112 reject.
size_t slotOf(uint32_t code)
{
	for (size_t i = 0; i < 128; ++i)
		if (DevRegistry::instance().code(i) == code)
			return i;
	return 128;
}

// enumA and enumB are two functions so a test can tell by pointer which list a slot holds; both
// report no devices.
DeviceIoRet enumA(void *, char *, size_t *length, size_t *count)
{
	*length = 0;
	*count = 0;
	return DEVIO_OK;
}
DeviceIoRet enumB(void *, char *, size_t *length, size_t *count)
{
	*length = 0;
	*count = 0;
	return DEVIO_OK;
}
DeviceIoRet connectA(const char *, _deviceContext *, void **)
{
	return DEVIO_OK;
}

// Only kUserA has Connect, so after a replacement the Connect pointer shows which list is
// installed.
const DevFuncList kUserA = { enumA, connectA, nullptr, nullptr, nullptr };
const DevFuncList kUserB = { enumB, nullptr, nullptr, nullptr, nullptr };

class UserKinds : public ::testing::Test
{
protected:
	// Deleting a code that is absent or refused just returns an error, which is ignored; deleting
	// 94 puts the built-in list back and frees the user slots.
	void TearDown() override
	{
		/* Leave the registry as the process started it. */
		for (uint32_t code : { 200u, 201u, 94u, 35u })
			(void)DeviceIo_DeleteUserDeviceType(code);
		for (uint32_t code = 1000; code < 1020; ++code)
			(void)DeviceIo_DeleteUserDeviceType(code);
	}
};

TEST(RegistryLayout, BuiltinKindsFillTheFirst112SlotsInOrder)
{
	const DevRegistry &registry = DevRegistry::instance();
	// The 112 codes run from slot 0 in the order of kBuiltinOrder; the 16 slots after them are
	// empty, with code 0 and no entry points.
	for (size_t i = 0; i < 112; ++i)
		EXPECT_EQ(registry.code(i), kBuiltinOrder[i]) << "slot " << i;
	for (size_t i = 112; i < 128; ++i) {
		EXPECT_EQ(registry.code(i), 0u) << "slot " << i;
		EXPECT_EQ(registry.funcs(i), nullptr) << "slot " << i;
	}
}

/* Transport of each built-in kind code, from the published kind table. */
enum class Transport { VendorUsb, Hid, Scsi, BulkOnly, Ccid, Serial, Bluetooth };

// The other transports hold 38 HID, 17 SCSI, 1 bulk-only, 2 CCID, 1 serial and 3 Bluetooth codes,
// 62 in all; with the 50 vendor-class kinds that makes 112.
const std::vector<std::pair<Transport, std::vector<uint32_t>>> kTransportCodes = {
	{ Transport::Hid, { 5, 6, 7, 8, 9, 10, 11, 12, 21, 22, 25, 26, 29, 35, 36, 37, 42, 44, 45,
			    46, 49, 53, 56, 57, 59, 61, 62, 63, 80, 81, 83, 90, 91, 96, 103, 111, 112,
			    125 } },
	{ Transport::Scsi, { 16, 17, 18, 19, 23, 24, 27, 31, 32, 33, 34, 38, 43, 50, 107, 108, 123 } },
	{ Transport::BulkOnly, { 28 } },
	{ Transport::Ccid, { 13, 52 } },
	{ Transport::Serial, { 20 } },
	{ Transport::Bluetooth, { 15, 39, 60 } },
};

// The transport is told by the Connect pointer; anything left unmatched must be one of the two
// Bluetooth connects, and otherwise the EXPECT fails but Bluetooth is still returned.
Transport transportOf(const DevFuncList *funcs)
{
	if (funcs->Connect == USBWBF_Connect_Ex)
		return Transport::VendorUsb;
	if (funcs->Connect == Hid_Connect_Ex)
		return Transport::Hid;
	if (funcs->Connect == MassStorage_Connect_Ex)
		return Transport::Scsi;
	if (funcs->Connect == MassStorage_Connect_Ex_Libusb)
		return Transport::BulkOnly;
	if (funcs->Connect == CCID_Connect_Ex)
		return Transport::Ccid;
	if (funcs->Connect == SerialComm_Connect_Ex)
		return Transport::Serial;
	EXPECT_TRUE(funcs->Connect == BtEWallet_Connect_Ex ||
		    funcs->Connect == BtEWallet_Connect_Printer_Ex);
	return Transport::Bluetooth;
}

TEST(RegistryLayout, EveryBuiltinKindHasItsTransport)
{
	const DevRegistry &registry = DevRegistry::instance();
	for (const auto &kind : kUsbKinds) {
		const size_t slot = slotOf(kind.first);
		ASSERT_LT(slot, 112u) << kind.first;
		EXPECT_EQ(registry.funcs(slot), kind.second) << "kind " << kind.first;
	}
	// Slot 14 holds code 20, the serial kind.
	EXPECT_EQ(registry.funcs(14), &g_SerailComm_FuncList);
	EXPECT_EQ(registry.code(14), 20u);
	/* The two CCID kinds share the transport and differ in their enumerator. */
	ASSERT_NE(registry.funcs(slotOf(13)), nullptr);
	ASSERT_NE(registry.funcs(slotOf(52)), nullptr);
	EXPECT_EQ(registry.funcs(slotOf(13))->EnumDevice, CCID_EnumDevice_Ex);
	EXPECT_EQ(registry.funcs(slotOf(52))->EnumDevice, CCID_EnumDevice_THMLoader_Ex);
	EXPECT_EQ(registry.funcs(slotOf(52))->Reset, CCID_Reset_Ex);

	std::set<uint32_t> listed;
	for (const auto &kind : kUsbKinds)
		listed.insert(kind.first);
	for (const auto &group : kTransportCodes) {
		for (uint32_t code : group.second) {
			const size_t slot = slotOf(code);
			ASSERT_LT(slot, 112u) << code;
			const DevFuncList *funcs = registry.funcs(slot);
			ASSERT_NE(funcs, nullptr) << "kind " << code;
			EXPECT_TRUE(transportOf(funcs) == group.first) << "kind " << code;
			EXPECT_NE(funcs->EnumDevice, nullptr) << "kind " << code;
			EXPECT_NE(funcs->SendCmd, nullptr) << "kind " << code;
			listed.insert(code);
		}
	}
	/* The table above and the vendor-class list cover every built-in slot. */
	EXPECT_EQ(listed.size(), 112u);
	for (size_t i = 0; i < 112; ++i)
		EXPECT_TRUE(listed.count(registry.code(i))) << "slot " << i;

	/* All vendor-class kinds share the transport, with their own enumerator. */
	std::set<DevEnumDeviceFunc> enumerators;
	for (const auto &kind : kUsbKinds) {
		EXPECT_EQ(kind.second->Connect, USBWBF_Connect_Ex);
		EXPECT_EQ(kind.second->DisConnect, USBWBF_DisConnect_Ex);
		EXPECT_EQ(kind.second->SendCmd, USBWBF_SendCmd_Ex);
		EXPECT_EQ(kind.second->Reset, USBWBF_Reset_Ex);
		enumerators.insert(kind.second->EnumDevice);
	}
	// Fifty distinct enumerators for fifty kinds means no two vendor-class kinds share one.
	EXPECT_EQ(enumerators.size(), 50u);
	EXPECT_EQ(g_USBWBF_FuncList.EnumDevice, USBWBF_EnumDevice_Ex);
}

TEST_F(UserKinds, AddReplaceAndDeleteInTheFreeSlots)
{
	DevRegistry &registry = DevRegistry::instance();
	// 200 and 201 take 112 and 113, the first free slots, in order.
	ASSERT_EQ(DeviceIo_AddUserDeviceType(200, &kUserA), DEVIO_OK);
	ASSERT_EQ(DeviceIo_AddUserDeviceType(201, &kUserB), DEVIO_OK);
	EXPECT_EQ(registry.code(112), 200u);
	EXPECT_EQ(registry.code(113), 201u);

	DevFuncList out{};
	ASSERT_EQ(DeviceIo_GetUserDevFuncList(200, &out), DEVIO_OK);
	EXPECT_EQ(out.EnumDevice, enumA);
	EXPECT_EQ(out.Connect, connectA);
	EXPECT_EQ(out.SendCmd, nullptr);
	/* The registry keeps its own copy, not the caller's record. */
	EXPECT_NE(registry.funcs(112), &kUserA);
	// A null output pointer only asks whether the code is present.
	EXPECT_EQ(DeviceIo_GetUserDevFuncList(200, nullptr), DEVIO_OK);

	/* Adding the same code again replaces the entry points in place. */
	ASSERT_EQ(DeviceIo_AddUserDeviceType(200, &kUserB), DEVIO_OK);
	EXPECT_EQ(registry.code(112), 200u);
	// The replacement stays in slot 112 and takes no new slot.
	EXPECT_EQ(registry.code(114), 0u);
	ASSERT_EQ(DeviceIo_GetUserDevFuncList(200, &out), DEVIO_OK);
	EXPECT_EQ(out.EnumDevice, enumB);
	EXPECT_EQ(out.Connect, nullptr);

	/* Deleting frees the slot; the next kind takes the first free one. */
	ASSERT_EQ(DeviceIo_DeleteUserDeviceType(200), DEVIO_OK);
	EXPECT_EQ(registry.code(112), 0u);
	EXPECT_EQ(registry.funcs(112), nullptr);
	EXPECT_EQ(DeviceIo_GetUserDevFuncList(200, &out), DEVIO_DEVTYPE_INVALID);
	EXPECT_EQ(DeviceIo_DeleteUserDeviceType(200), DEVIO_DEVTYPE_INVALID);
	// 1000 takes slot 112, the lowest free one again.
	ASSERT_EQ(DeviceIo_AddUserDeviceType(1000, &kUserA), DEVIO_OK);
	EXPECT_EQ(registry.code(112), 1000u);
}

TEST_F(UserKinds, SixteenFreeSlotsThenNoMore)
{
	// Codes 1000 to 1015 fill the 16 free slots, 112 to 127, and 1016 is refused.
	for (uint32_t code = 1000; code < 1016; ++code)
		ASSERT_EQ(DeviceIo_AddUserDeviceType(code, &kUserA), DEVIO_OK) << code;
	EXPECT_EQ(DeviceIo_AddUserDeviceType(1016, &kUserA), DEVIO_DEVTYPE_INVALID);
	EXPECT_EQ(DeviceIo_GetUserDevFuncList(1016, nullptr), DEVIO_DEVTYPE_INVALID);
	/* A code already present is still replaced in place when full. */
	EXPECT_EQ(DeviceIo_AddUserDeviceType(1005, &kUserB), DEVIO_OK);
	// 1003 sat in slot 115, the fourth user slot, so 1016 lands there once it is freed.
	ASSERT_EQ(DeviceIo_DeleteUserDeviceType(1003), DEVIO_OK);
	EXPECT_EQ(DeviceIo_AddUserDeviceType(1016, &kUserA), DEVIO_OK);
	EXPECT_EQ(DevRegistry::instance().code(112 + 3), 1016u);
}

TEST_F(UserKinds, ReplacingABuiltinKindKeepsAndRestoresTheBuiltinList)
{
	DevRegistry &registry = DevRegistry::instance();
	// Code 94 sits at slot 84 inside the user range, so it can be replaced in place.
	const size_t slot = slotOf(94);
	ASSERT_EQ(slot, 84u);
	ASSERT_EQ(registry.funcs(slot), &g_USBWBF_KV124_FuncList);

	DevFuncList out{};
	ASSERT_EQ(DeviceIo_GetUserDevFuncList(94, &out), DEVIO_OK);
	EXPECT_EQ(out.EnumDevice, USBWBF_EnumDevice_KV124_Ex);
	/* A built-in kind is not a user kind: it cannot be deleted. */
	EXPECT_EQ(DeviceIo_DeleteUserDeviceType(94), DEVIO_DEVTYPE_INVALID);
	EXPECT_EQ(registry.funcs(slot), &g_USBWBF_KV124_FuncList);

	ASSERT_EQ(DeviceIo_AddUserDeviceType(94, &kUserA), DEVIO_OK);
	EXPECT_EQ(slotOf(94), slot);
	EXPECT_EQ(registry.code(112), 0u) << "no second slot for a built-in code";
	ASSERT_EQ(DeviceIo_GetUserDevFuncList(94, &out), DEVIO_OK);
	EXPECT_EQ(out.EnumDevice, enumA);
	/* The constant list is untouched. */
	EXPECT_EQ(g_USBWBF_KV124_FuncList.EnumDevice, USBWBF_EnumDevice_KV124_Ex);

	// However many replacements were made, one delete restores the constant list, and a further
	// delete is refused because no user kind is left over the slot.
	ASSERT_EQ(DeviceIo_AddUserDeviceType(94, &kUserB), DEVIO_OK);
	ASSERT_EQ(DeviceIo_DeleteUserDeviceType(94), DEVIO_OK);
	EXPECT_EQ(registry.code(slot), 94u);
	EXPECT_EQ(registry.funcs(slot), &g_USBWBF_KV124_FuncList);
	EXPECT_EQ(DeviceIo_DeleteUserDeviceType(94), DEVIO_DEVTYPE_INVALID);
	EXPECT_EQ(registry.funcs(slot), &g_USBWBF_KV124_FuncList);
}

TEST_F(UserKinds, BuiltinKindsWithoutTransport)
{
	/* Code 35 (a HID kind) sits in slot 29, below the user range: a user
	 * kind of that code would never be found first, so it is refused. */
	const size_t slot = slotOf(35);
	ASSERT_EQ(slot, 29u);
	// GetUserDevFuncList answers DEVIO_DEVTYPE_INVALID for 35 as well, so it reports only codes
	// whose slot a user kind may hold.
	EXPECT_EQ(DeviceIo_GetUserDevFuncList(35, nullptr), DEVIO_DEVTYPE_INVALID);
	EXPECT_EQ(DeviceIo_AddUserDeviceType(35, &kUserA), DEVIO_DEVTYPE_INVALID);
	EXPECT_EQ(DevRegistry::instance().code(112), 0u);

	/* Code 80 (HID, slot 71): a user kind takes it over, and deleting the
	 * user kind brings the built-in entry points back. */
	ASSERT_EQ(slotOf(80), 71u);
	EXPECT_EQ(DevRegistry::instance().funcs(71), &g_Hid_Calvoria_FuncList);
	ASSERT_EQ(DeviceIo_AddUserDeviceType(80, &kUserA), DEVIO_OK);
	DevFuncList copy{};
	EXPECT_EQ(DeviceIo_GetUserDevFuncList(80, &copy), DEVIO_OK);
	EXPECT_EQ(copy.Connect, kUserA.Connect);
	ASSERT_EQ(DeviceIo_DeleteUserDeviceType(80), DEVIO_OK);
	EXPECT_EQ(DevRegistry::instance().code(71), 80u);
	EXPECT_EQ(DevRegistry::instance().funcs(71), &g_Hid_Calvoria_FuncList);
}

TEST_F(UserKinds, BadArguments)
{
	// Code 0 and a null list are refused with DEVIO_ARGUMENTBAD in every call; 14 is not a kind
	// code at all.
	EXPECT_EQ(DeviceIo_AddUserDeviceType(0, &kUserA), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(DeviceIo_AddUserDeviceType(200, nullptr), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(DeviceIo_GetUserDevFuncList(0, nullptr), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(DeviceIo_DeleteUserDeviceType(0), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(DeviceIo_GetUserDevFuncList(14, nullptr), DEVIO_DEVTYPE_INVALID);
	/* The serial kind sits in slot 14, below the user range. */
	EXPECT_EQ(DeviceIo_DeleteUserDeviceType(20), DEVIO_DEVTYPE_INVALID);
	EXPECT_EQ(DevRegistry::instance().funcs(14), &g_SerailComm_FuncList);
}

} /* namespace */

/* The test seam swaps the entry points below the user range and puts the
 * built-in ones back; the code stays, and user kinds still cannot take it. */
TEST_F(UserKinds, StandInBelowUserSlots)
{
	DevRegistry &registry = DevRegistry::instance();
	ASSERT_EQ(registry.standInBelowUserSlots(14, &kUserA), DEVIO_OK);
	EXPECT_EQ(registry.code(14), 20u);
	ASSERT_NE(registry.funcs(14), nullptr);
	EXPECT_EQ(registry.funcs(14)->Connect, kUserA.Connect);
	EXPECT_EQ(DeviceIo_AddUserDeviceType(20, &kUserA), DEVIO_DEVTYPE_INVALID);
	EXPECT_EQ(DeviceIo_GetUserDevFuncList(20, nullptr), DEVIO_DEVTYPE_INVALID);
	EXPECT_EQ(DeviceIo_DeleteUserDeviceType(20), DEVIO_DEVTYPE_INVALID);
	EXPECT_EQ(registry.funcs(14)->Connect, kUserA.Connect);
	ASSERT_EQ(registry.standInBelowUserSlots(14, nullptr), DEVIO_OK);
	EXPECT_EQ(registry.funcs(14), &g_SerailComm_FuncList);

	/* The user range keeps its own calls. */
	EXPECT_EQ(registry.standInBelowUserSlots(DevRegistry::kFirstUserSlot, &kUserA),
		  DEVIO_ARGUMENTBAD);
	// The slot at kFirstUserSlot is refused by the seam and keeps its built-in list.
	EXPECT_EQ(registry.funcs(DevRegistry::kFirstUserSlot), &g_MassTFCard_FuncList);
}
