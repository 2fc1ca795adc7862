/* The mass-storage kinds in the kind registry, reached through the
 * dispatcher: a SCSI disk on the fake sysfs tree and a fingerprint-disk
 * loader on the emulated USB bus. */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BulkOnlyTestBed.h"
#include "COSAPI/DeviceIo/DevRegistry.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/MassStorage.h"
#include "ScsiTestBed.h"
#include "sim/scsi/BulkOnlyDevice.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace {

using Bytes = std::vector<uint8_t>;
using cosapi::deviceio::DevRegistry;
using cosapi::sim::BulkOnlyDevice;
using cosapi::sim::ScsiCommand;
using cosapi::sim::ScsiDeviceSim;
using cosapi::sim::ScsiReply;
using cosapi::sim::ScsiSysfsDevice;
using cosapi::sim::UsbTestbed;
using namespace cosapi::test;

/* The mass-storage kinds and their entry-point lists. */
const std::vector<std::pair<uint32_t, const DevFuncList *>> kKinds = {
	{ 16, &g_MassStorage_FuncList },       { 17, &g_MassLumo5918_FuncList },
	{ 18, &g_MassLumo5027_FuncList },      { 19, &g_MassLumo483_FuncList },
	{ 23, &g_MassQELMDisk_FuncList },      { 24, &g_MassBlockDisk_FuncList },
	{ 27, &g_MassOstelDisk1_FuncList },    { 28, &g_MassFPDiskLoader_FuncList },
	{ 31, &g_MassFPDisk_TestCOS_FuncList }, { 32, &g_MassOstelDisk2_FuncList },
	{ 33, &g_MassOstelDisk3_FuncList },    { 34, &g_MassHalboM431_FuncList },
	{ 38, &g_MassTFCard_FuncList },        { 43, &g_MassTessikDisk_FuncList },
	{ 50, &g_MassTaxDisk_FuncList },       { 107, &g_MassBlock2Disk_FuncList },
	{ 108, &g_MassKVDisk_FuncList },       { 123, &g_Mass_VERIN_Disk_FuncList },
};

// For each mass-storage kind, the registry's built-in slots are searched for its code; the slot
// must exist and hold that kind's list. Kind 28 uses the libusb Bulk-Only entry points, and the
// other kinds here use MassStorage_*_Ex.
TEST(MassStorageRegistry, KindsUseTheirEntryPointLists)
{
	const DevRegistry &registry = DevRegistry::instance();
	for (const auto &kind : kKinds) {
		size_t slot = 0;
		while (slot < DevRegistry::kBuiltinKinds && registry.code(slot) != kind.first)
			slot++;
		ASSERT_LT(slot, DevRegistry::kBuiltinKinds) << kind.first;
		EXPECT_EQ(registry.funcs(slot), kind.second) << kind.first;
		if (kind.first == 28) {
			EXPECT_EQ(kind.second->Connect, MassStorage_Connect_Ex_Libusb);
			EXPECT_EQ(kind.second->SendCmd, MassStorage_SendCmd_Ex_Libusb);
		} else {
			EXPECT_EQ(kind.second->Connect, MassStorage_Connect_Ex);
			EXPECT_EQ(kind.second->DisConnect, MassStorage_DisConnect_Ex);
			EXPECT_EQ(kind.second->SendCmd, MassStorage_SendCmd_Ex);
			EXPECT_EQ(kind.second->Reset, MassStorage_Reset_Ex);
		}
	}
}

TEST(MassStorageDispatch, EnumerateConnectAndSend)
{
	FakeClock clock;
	// Two fakes run at once: the loader on the emulated USB bus at address 5, and a "KRVN" disk in
	// the fake sysfs tree.
	auto usb = std::make_unique<UsbTestbed>();
	ASSERT_TRUE(usb->redirected()) << "run under umockdev-wrapper";
	ScsiDeviceSim loaderDisk;
	// The loader's disk answers every command with an empty, successful reply.
	loaderDisk.respondWith([](const ScsiCommand &) { return ScsiReply{}; });
	BulkOnlyDevice loader(loaderDisk);
	usb->addDevice(massStorageSpec(kLoaderVendor, kLoaderProduct, 5), &loader);

	ScsiTestBed scsi;
	ScsiDeviceSim disk("KRVN", "TF Card");
	ScsiSysfsDevice entry;
	entry.device = &disk;
	scsi.tree.add(entry);

	std::vector<DevEnumRecord> records(256);
	size_t count = records.size();
	// count goes in as room for 256 records and comes back as the number filled.
	ASSERT_EQ(DeviceIo_EnumDevice_Ex(nullptr, records.data(), &count), DEVIO_OK);
	std::set<uint32_t> ours;
	for (const auto &kind : kKinds)
		ours.insert(kind.first);
	// Only records of the kinds in kKinds are kept, in the order the dispatcher returned them.
	std::vector<std::pair<uint32_t, std::string>> found;
	for (size_t i = 0; i < count; ++i)
		if (ours.count(records[i].devType))
			found.emplace_back(records[i].devType, records[i].path);
	/* Registry order; the "KRVN" disk under every kind whose list takes it. */
	const std::vector<std::pair<uint32_t, std::string>> expected = {
		{ 16, "/dev/sdb" },  { 23, "/dev/sdb" },  { 24, "/dev/sdb" },
		{ 27, "/dev/sdb" },  { 32, "/dev/sdb" },  { 33, "/dev/sdb" },
		{ 28, "0001:0005:00" }, { 31, "/dev/sdb" }, { 38, "/dev/sdb" },
		{ 43, "/dev/sdb" },  { 50, "/dev/sdb" },  { 107, "/dev/sdb" },
		{ 108, "/dev/sdb" }, { 123, "/dev/sdb" },
	};
	// Kinds 17, 18, 19 and 34 do not list the disk, and the loader's path appears once, under kind
	// 28.
	EXPECT_EQ(found, expected);

	/* The TF card kind: INQUIRY through the dispatcher. */
	DevEnumRecord card{};
	card.devType = 38;
	// %s copies the path into the fixed-size field, cut to its size.
	std::snprintf(card.path, sizeof(card.path), "%s", "/dev/sdb");
	DevHandle *handle = nullptr;
	ASSERT_EQ(DeviceIo_Connect_Ex(&card, nullptr, &handle), DEVIO_OK);
	_deviceContext ctx{};
	ctx.mode = DEVIO_MODE_READ_ONLY;
	// n = 6, and a 6-byte INQUIRY block asking for 0x24 = 36 bytes, which matches the size of
	// reply.
	const Bytes inquiry = { 0x06, 0x12, 0x00, 0x00, 0x00, 0x24, 0x00 };
	Bytes reply(36, 0);
	size_t length = reply.size();
	ASSERT_EQ(DeviceIo_SendCmd_Ex(handle, &ctx, inquiry.data(), inquiry.size(), reply.data(),
				      &length),
		  DEVIO_OK);
	// Bytes 8 to 15 are the vendor and 16 to 31 the product, each padded with spaces: "KRVN" to 8
	// bytes and "TF Card" to 16.
	EXPECT_EQ(std::string(reply.begin() + 8, reply.begin() + 32), "KRVN    TF Card         ");
	EXPECT_EQ(DeviceIo_Reset_Ex(handle, nullptr, nullptr, nullptr), DEVIO_OK);
	EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_OK);

	/* The loader kind: a vendor command over Bulk-Only. */
	DevEnumRecord loaderRecord{};
	loaderRecord.devType = 28;
	std::snprintf(loaderRecord.path, sizeof(loaderRecord.path), "%s", "0001:0005:00");
	ASSERT_EQ(DeviceIo_Connect_Ex(&loaderRecord, nullptr, &handle), DEVIO_OK);
	// The same context is reused, with only its mode changed to a write.
	ctx.mode = DEVIO_MODE_WRITE_ONLY;
	// n = 2 and the block is FE 01, followed by the two data bytes AB CD that the loader receives
	// in its data stage.
	const Bytes command = { 0x02, 0xFE, 0x01, 0xAB, 0xCD };
	length = 0;
	ASSERT_EQ(DeviceIo_SendCmd_Ex(handle, &ctx, command.data(), command.size(), reply.data(),
				      &length),
		  DEVIO_OK);
	EXPECT_EQ(loader.dataReceived(), std::vector<Bytes>{ (Bytes{ 0xAB, 0xCD }) });
	EXPECT_EQ(loaderDisk.commands().at(0).commandBlock, (Bytes{ 0xFE, 0x01 }));
	EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_OK);
	// Locals are destroyed in reverse order, so loader and loaderDisk would go before usb.
	// Resetting usb first removes the device while they still exist.
	usb.reset();
}

} /* namespace */
