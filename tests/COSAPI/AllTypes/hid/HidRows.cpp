/*
 * Maps each HID firmware type (costype) to a runner through a fixed table, each runner to the test
 * executable (Part) that holds it, and each row's device kind to a vendor and product the emulated
 * device presents. rowsOf filters the all-types HID group by that Part. RowBed puts one emulated
 * HID device at address 5 on its own testbed and connects by building an enumeration element by
 * hand. HidKeyRow chains a HID key simulator, its endpoint, a RowBed and a Connection; call open,
 * then finish.
 */
#include "HidRows.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "sim/usb/UsbDeviceDesc.h"

namespace hidrows {

namespace {

const std::map<int, Runner> &runners()
{
	// Keyed by costype; a costype missing here gets Runner::Unknown from runnerOf, which partOf
	// sends to Devices.
	static const std::map<int, Runner> table = {
		{ 24, Runner::MatchOnChip },  { 36, Runner::MatchOnChip },
		{ 48, Runner::MatchOnChip },  { 51, Runner::MatchOnChip },
		{ 53, Runner::MatchOnChip },  { 58, Runner::MatchOnChip },
		{ 61, Runner::MatchOnChip },  { 66, Runner::MatchOnChip },
		{ 71, Runner::MatchOnChip },  { 111, Runner::MatchOnChip },
		{ 112, Runner::MatchOnChip }, { 136, Runner::MatchOnChip },
		{ 45, Runner::Pure },         { 131, Runner::Pure },
		{ 37, Runner::MatchOnHost },  { 183, Runner::LockModule },
		{ 0, Runner::EWallet },       { 1, Runner::EWallet },
		{ 7, Runner::FeKey },         { 40, Runner::FeKey },
		{ 41, Runner::FeKey },        { 16, Runner::ModuleKey },
		{ 70, Runner::LegacyKey },    { 9, Runner::SkfKey },
		{ 140, Runner::SkfKey },      { 224, Runner::Fido },
		{ 21, Runner::MultiCard },    { 31, Runner::RecordLoader },
		{ 35, Runner::RecordLoader }, { 38, Runner::RecordLoader },
		{ 65, Runner::RecordLoader }, { 68, Runner::RecordLoader },
		{ 72, Runner::RecordLoader }, { 116, Runner::RecordLoader },
		{ 135, Runner::RecordLoader }, { 145, Runner::RecordLoader },
		{ 163, Runner::RecordLoader }, { 184, Runner::RecordLoader },
		{ 231, Runner::BlockLoader }, { 3, Runner::Retired },
		{ 4, Runner::Retired },       { 5, Runner::Retired },
		{ 6, Runner::Retired },       { 8, Runner::Retired },
		{ 57, Runner::Retired },      { 73, Runner::Retired },
	};
	return table;
}

Part partOf(Runner runner)
{
	switch (runner) {
	case Runner::MatchOnChip:
	case Runner::Pure:
	case Runner::MatchOnHost:
	case Runner::LockModule:
		return Part::Modules;
	case Runner::RecordLoader:
	case Runner::BlockLoader:
		return Part::Loaders;
	case Runner::Retired:
		return Part::Retired;
	// Covers the key runners and Unknown alike.
	default:
		return Part::Devices;
	}
}

struct UsbId {
	uint16_t vendor;
	uint16_t product;
};

/* Per HID device kind, one (vendor, product) its enumerator takes. */
const std::map<int, UsbId> &kindIds()
{
	constexpr uint16_t m = COSAPI_USB_VID_MAKER;
	// Keyed by device kind (row.devType), not by costype; kinds 12 and 26 share one product id.
	static const std::map<int, UsbId> table = {
		{ 5, { m, 0x0102 } },   { 6, { m, 0x0101 } },   { 7, { m, 0x0006 } },
		{ 8, { m, 0x0401 } },   { 9, { m, 0x0701 } },   { 10, { m, 0x0901 } },
		{ 11, { m, 0x0B01 } },  { 12, { m, 0x00D9 } },  { 21, { m, 0x100C } },
		{ 22, { m, 0x0C01 } },  { 25, { m, 0x0103 } },  { 26, { m, 0x00D9 } },
		{ 29, { m, 0x0F01 } },  { 35, { m, 0x0F04 } },  { 36, { m, 0x0F03 } },
		{ 37, { m, 0x0202 } },  { 42, { m, 0x0F31 } },  { 44, { m, 0x0F06 } },
		{ 45, { m, 0x0803 } },  { 46, { m, 0x0F25 } },  { 49, { m, 0x0F09 } },
		{ 53, { m, 0x0F0C } },  { 56, { m, 0x0F07 } },  { 57, { m, 0x0F0E } },
		{ 59, { m, 0x0F20 } },  { 61, { m, 0x0F41 } },  { 62, { m, 0x0F40 } },
		{ 63, { m, 0x0F50 } },  { 80, { m, 0x0F51 } },  { 81, { m, 0x0F52 } },
		{ 83, { m, 0x0F21 } },  { 90, { m, 0x0F22 } },  { 91, { m, 0x0F70 } },
		{ 96, { m, 0x0106 } },  { 103, { m, 0x0F24 } },
		{ 111, { COSAPI_USB_VID_VENDOR_R, 0x0820 } },
		{ 112, { m, 0x0F60 } }, { 125, { m, 0x0F00 } },
	};
	return table;
}

UsbId idOf(const TypeRow &row)
{
	const auto it = kindIds().find(row.devType);
	if (it == kindIds().end()) {
		// A non-fatal failure: the test goes on with vendor and product 0, which no enumerator is
		// expected to take.
		ADD_FAILURE() << "no HID device for device kind " << row.devType;
		return { 0, 0 };
	}
	return it->second;
}

} /* namespace */

Runner runnerOf(int costype)
{
	const auto it = runners().find(costype);
	return it == runners().end() ? Runner::Unknown : it->second;
}

std::vector<TypeRow> rowsOf(Part part)
{
	std::vector<TypeRow> rows;
	// Keeps the order of the all-types group, so the parameter order follows that table.
	for (const TypeRow &row : alltypes::rowsOf(alltypes::TypeGroup::Hid))
		if (partOf(runnerOf(row.costype)) == part)
			rows.push_back(row);
	return rows;
}

uint16_t vendorOf(const TypeRow &row)
{
	return idOf(row).vendor;
}

uint16_t productOf(const TypeRow &row)
{
	return idOf(row).product;
}

std::string rowName(const testing::TestParamInfo<TypeRow> &info)
{
	return "type_" + std::to_string(info.param.costype);
}

std::vector<uint8_t> seededBytes(size_t length, uint32_t seed)
{
	std::mt19937 generator(seed);
	std::vector<uint8_t> out(length);
	for (uint8_t &b : out)
		b = static_cast<uint8_t>(generator() >> 24);
	return out;
}

COSRet Connection::close()
{
	// Already closed, or never connected: nothing to do, so the destructor's call after an
	// explicit close is harmless.
	if (!context_)
		return COS_OK;
	const COSRet ret = COSAPI_DisConnect(context_, nullptr);
	// Cleared even when the disconnect failed, so the destructor never disconnects the same
	// context twice.
	context_ = nullptr;
	return ret;
}

// testbed_ is declared before device_, so it exists when addDevice runs in the initializer list.
RowBed::RowBed(const TypeRow &row, cosapi::sim::UsbDeviceHandler &handler)
	: row_(row),
	  device_(&testbed_.addDevice(cosapi::sim::UsbDeviceDesc::hidClass(vendorOf(row),
									   productOf(row), kAddress),
				      &handler))
{
}

std::string RowBed::path() const
{
	char path[32];
	// With kAddress 5 this gives "0001:0005:00".
	std::snprintf(path, sizeof(path), "0001:%04x:00", kAddress);
	return path;
}

_COSAPIContext *RowBed::connect() const
{
	_COSAPI_ENUM_ELEMENT e;
	std::memset(&e, 0, sizeof(e));
	e.costype = row_.costype;
	std::snprintf(e.path, sizeof(e.path), "%s", path().c_str());
	_COSAPIContext *connection = nullptr;
	// EXPECT rather than ASSERT because the function returns a value; on refusal the failure is
	// recorded and null comes back.
	EXPECT_EQ(COSAPI_Connect(&e, nullptr, &connection), COS_OK);
	return connection;
}

// endpoint_ is declared before bed_, so the bed is built over a constructed endpoint and torn down
// before it.
HidKeyRow::HidKeyRow(const TypeRow &row, cosapi::sim::HidKeySim &hid)
	: hid_(hid), endpoint_(hid), bed_(row, endpoint_)
{
}

void HidKeyRow::open()
{
	ASSERT_TRUE(bed_.redirected()) << "run under umockdev-wrapper";
	// Only reached when redirected; a failed ASSERT above leaves connection_ null.
	connection_ = std::make_unique<Connection>(bed_.connect());
	ASSERT_NE(connection_->get(), nullptr);
}

void HidKeyRow::finish()
{
	// connection_ is null when open stopped early; the violation check still runs.
	if (connection_) {
		EXPECT_EQ(connection_->close(), COS_OK);
	}
	EXPECT_EQ(hid_.violations(), 0u);
}

} /* namespace hidrows */
