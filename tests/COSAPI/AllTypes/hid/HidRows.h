/* The HID rows of the all-types table: which runner drives each firmware
 * type, the test executable that holds that runner, and the emulated HID
 * device a row stands on (a vendor and product its device kind enumerates). */
#ifndef TESTS_COSAPI_ALLTYPES_HID_HIDROWS_H
#define TESTS_COSAPI_ALLTYPES_HID_HIDROWS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AllTypesTable.h"
#include "COSAPI/COSAPI.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"

namespace hidrows {

using alltypes::TypeRow;

enum class Runner {
	MatchOnChip,  /* HID match-on-chip modules: the finger list */
	Pure,         /* HID modules without a device API of their own: one raw frame */
	MatchOnHost,  /* a vendor-class module Core on a HID kind: device information */
	LockModule,   /* HID lock module: firmware version */
	EWallet,      /* one raw command through the plain channel */
	FeKey,        /* HID fingerprint keys and the keyboard: serial number */
	ModuleKey,    /* module keys: serial number */
	LegacyKey,    /* serial number as hex text */
	SkfKey,       /* device information from the key */
	Fido,         /* one frame passed through */
	MultiCard,    /* one slot powered on */
	RecordLoader, /* a download of ready commands */
	BlockLoader,  /* a download of enciphered blocks */
	Retired,      /* no Core: found, opened, refused */
	Unknown,
};

/* The test executables of the group; a row without a known runner goes
 * to Devices, whose runner fails it. */
enum class Part { Modules, Devices, Loaders };

Runner runnerOf(int costype);
std::vector<TypeRow> rowsOf(Part part);

/* The emulated device of a row: its kind's first (vendor, product). */
uint16_t vendorOf(const TypeRow &row);
uint16_t productOf(const TypeRow &row);

/* "type_<costype>" */
std::string rowName(const testing::TestParamInfo<TypeRow> &info);

/* The element the library's enumeration gives for the costype (a full
 * enumeration of every device kind, slow under the emulated bus); fails
 * the test when the device was not found under it. */
_COSAPI_ENUM_ELEMENT enumerated(int costype);

/* Bytes of a seeded pseudo-random image. */
std::vector<uint8_t> seededBytes(size_t length, uint32_t seed);

/* An open connection, closed at the latest when it goes. */
class Connection
{
public:
	explicit Connection(_COSAPIContext *context) : context_(context) {}
	~Connection() { close(); }
	Connection(const Connection &) = delete;
	Connection &operator=(const Connection &) = delete;

	_COSAPIContext *get() const { return context_; }
	COSRet close();

private:
	_COSAPIContext *context_;
};

/* One row on its emulated HID device: the device is added with the
 * simulator's handler and connected as the row's firmware type at its
 * path (bus 1, its address, interface 0). */
class HidRowTest : public testing::TestWithParam<TypeRow>
{
protected:
	static constexpr uint8_t kAddress = 5;

	void SetUp() override;
	void add(cosapi::sim::UsbDeviceHandler &handler);
	/* Null (and a failure) when the connection was refused. */
	_COSAPIContext *connect();

	cosapi::test::FakeClock clock;
	cosapi::sim::UsbTestbed bed;
	cosapi::sim::EmulatedUsbDevice *device = nullptr;
};

} /* namespace hidrows */

#endif
