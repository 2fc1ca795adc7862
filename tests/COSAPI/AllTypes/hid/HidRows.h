/* The HID rows of the all-types table: which runner drives each firmware
 * type, the test executable that holds that runner, and the emulated HID
 * device a row stands on (a vendor and product its device kind enumerates). */
#ifndef TESTS_COSAPI_ALLTYPES_HID_HIDROWS_H
#define TESTS_COSAPI_ALLTYPES_HID_HIDROWS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AllTypesTable.h"
#include "COSAPI/COSAPI.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/hidkey/HidKeyUsbEndpoint.h"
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
enum class Part { Modules, Devices, Loaders, Retired };

Runner runnerOf(int costype);
std::vector<TypeRow> rowsOf(Part part);

/* The emulated device of a row: a (vendor, product) its device kind takes. */
uint16_t vendorOf(const TypeRow &row);
uint16_t productOf(const TypeRow &row);

/* "type_<costype>" */
std::string rowName(const testing::TestParamInfo<TypeRow> &info);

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

/* The row's emulated HID device, on a testbed of its own, served by the
 * simulator's handler. Declare it after the simulator and before the
 * connection: the testbed must go before its handler, the connection
 * before the testbed. */
class RowBed
{
public:
	static constexpr uint8_t kAddress = 5;

	RowBed(const TypeRow &row, cosapi::sim::UsbDeviceHandler &handler);
	RowBed(const RowBed &) = delete;
	RowBed &operator=(const RowBed &) = delete;

	bool redirected() const { return testbed_.redirected(); }
	cosapi::sim::EmulatedUsbDevice &device() { return *device_; }
	/* Bus 1, the device's address, interface 0. */
	std::string path() const;
	/* Connects as the row's firmware type at the path; null (and a
	 * failure) when the connection was refused. */
	_COSAPIContext *connect() const;

private:
	TypeRow row_;
	cosapi::sim::UsbTestbed testbed_;
	cosapi::sim::EmulatedUsbDevice *device_;
};

/* A row served by a HID key simulator (declared before this and outliving
 * it): the endpoint, the row's bed over it and the connection as the row's
 * type, which goes first. */
class HidKeyRow
{
public:
	HidKeyRow(const TypeRow &row, cosapi::sim::HidKeySim &hid);
	HidKeyRow(const HidKeyRow &) = delete;
	HidKeyRow &operator=(const HidKeyRow &) = delete;

	/* Connects; a fatal failure when not run under umockdev-wrapper or when
	 * the connection is refused (call it in ASSERT_NO_FATAL_FAILURE). */
	void open();
	_COSAPIContext *context() const { return connection_ ? connection_->get() : nullptr; }
	/* Disconnects, expecting success and no malformed report on the way. */
	void finish();

private:
	cosapi::sim::HidKeySim &hid_;
	cosapi::sim::HidKeyUsbEndpoint endpoint_;
	RowBed bed_;
	std::unique_ptr<Connection> connection_;
};

class HidRowTest : public testing::TestWithParam<TypeRow>
{
protected:
	cosapi::test::FakeClock clock;
};

} /* namespace hidrows */

#endif
