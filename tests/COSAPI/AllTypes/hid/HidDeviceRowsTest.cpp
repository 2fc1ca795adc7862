/* Every HID firmware type of the e-wallets, keys, FIDO key and card reader
 * connects through COSAPI_Connect to its simulated device on an emulated
 * HID device of its device kind and runs one operation of its Core. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "COSAPI/API/ReaderAPI.h"
#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/EWalletSettings.h"
#include "COSAPI/Factory/COSInstance.h"
#include "COSAPI/SKF/SKFKeySettings.h"
#include "HidRows.h"
#include "sim/ewallet/EWalletSim.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/key/FpKeyModel.h"
#include "sim/skf/SkfHidKey.h"

namespace {

using namespace hidrows;
using cosapi::sim::FpKeyModel;
using cosapi::sim::HidKeySim;
using Bytes = std::vector<uint8_t>;

// Parameterised on the table row. Each member brings up one simulator, opens the row on it, runs
// one Core operation and then finishes the row. The test below picks the member from the row's
// costype.
class HidDeviceRows : public HidRowTest
{
protected:
	// Zeroes the struct first, so fields the call leaves unset read as zero. A failed call is
	// reported without stopping the test, and the zeroed struct is still returned.
	static _COSAPI_DevInfo deviceInfo(_COSAPIContext *c, uint32_t flags)
	{
		_COSAPI_DevInfo info;
		std::memset(&info, 0, sizeof(info));
		EXPECT_EQ(COSAPI_GetDeviceInfo(c, nullptr, flags, &info), COS_OK);
		return info;
	}

	void eWallet();
	void key(FpKeyModel::Flavour flavour, const HidKeySim::Layout &layout);
	void skfKey();
	void fido();
	void multiCard();
};

/* The maker key of the simulated wallet, installed while it lives. */
struct MakerKey {
	// Copies at most the settings' modulus size, so a size mismatch is reported without writing
	// past the array. The destructor puts the defaults back, so later tests see the product
	// settings.
	explicit MakerKey(const Bytes &modulus)
	{
		EWalletSettings settings;
		EXPECT_EQ(modulus.size(), settings.makerModulus.size());
		std::copy_n(modulus.begin(), std::min(modulus.size(), settings.makerModulus.size()),
			    settings.makerModulus.begin());
		EWalletSettings::install(settings);
	}
	~MakerKey() { EWalletSettings::restoreDefaults(); }
};

void HidDeviceRows::eWallet()
{
	cosapi::sim::EWalletSim wallet;
	// Built before the row and destroyed after it, so the wallet's maker key stays installed for
	// the whole connection.
	const MakerKey makerKey(wallet.makerModulus());
	/* Raw commands come back reversed. */
	wallet.setRawHandler([](const Bytes &r) { return Bytes(r.rbegin(), r.rend()); });
	HidKeyRow row(GetParam(), wallet.hid());
	ASSERT_NO_FATAL_FAILURE(row.open());
	_COSAPIContext *c = row.context();
	// The reversing handler turns 00 84 00 00 08 into the expected 08 00 00 84 00.
	const Bytes command = { 0x00, 0x84, 0x00, 0x00, 0x08 };
	Bytes out(64);
	size_t length = out.size();
	EXPECT_EQ(COSAPI_SendCommand(c, nullptr, command.data(), command.size(), out.data(), &length),
		  COS_OK);
	out.resize(length);
	EXPECT_EQ(out, (Bytes{ 0x08, 0x00, 0x00, 0x84, 0x00 }));
	const auto seen = wallet.commands();
	ASSERT_FALSE(seen.empty());
	// The wallet saw the command exactly as sent and not enciphered, so a raw command passes
	// straight through.
	EXPECT_EQ(seen.back().plain, command);
	EXPECT_FALSE(seen.back().enciphered);
	row.finish();
}

void HidDeviceRows::key(FpKeyModel::Flavour flavour, const HidKeySim::Layout &layout)
{
	FpKeyModel model(flavour);
	// This serial is the ASCII text "HK042719". As hex text, 'H'=48, 'K'=4B, '0'=30 and so on,
	// which yields "484B303432373139" for the legacy key.
	const Bytes serial = { 'H', 'K', '0', '4', '2', '7', '1', '9' };
	model.setSerial(serial);
	HidKeySim hid(layout);
	// The handler captures the model by reference; the model is declared before hid, so it
	// outlives every call.
	hid.setHandler([&model](const Bytes &apdu) { return model.answer(apdu); });
	HidKeyRow row(GetParam(), hid);
	ASSERT_NO_FATAL_FAILURE(row.open());
	_COSAPIContext *c = row.context();
	const _COSAPI_DevInfo info = deviceInfo(c, COSAPI_DEVINFO_SERIALNUMBER);
	if (runnerOf(GetParam().costype) == Runner::LegacyKey) {
		/* The legacy key's serial is shown as hex text. */
		EXPECT_STREQ(reinterpret_cast<const char *>(info.pbSerialNumber), "484B303432373139");
	} else {
		EXPECT_EQ(Bytes(info.pbSerialNumber, info.pbSerialNumber + serial.size()), serial);
	}
	row.finish();
}

void HidDeviceRows::skfKey()
{
	cosapi::sim::SkfKeyModel::Settings settings;
	const SKFKeySettings product = SKFKeySettings::current();
	// The guard is copied from the product's current settings, so the simulator accepts what the
	// library sends.
	settings.clearCosGuard.assign(product.clearCosGuard.begin(), product.clearCosGuard.end());
	settings.serial = { 'S', 'K', 'F', '-', 'H', 'I', 'D', '9' };
	settings.firmwareText = "SKF-HID 3.4";
	cosapi::sim::SkfHidKey key(settings);
	RowBed bed(GetParam(), key.endpoint);
	// The emulated bus exists only when the test runs under umockdev-wrapper.
	ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
	Connection connection(bed.connect());
	_COSAPIContext *c = connection.get();
	ASSERT_NE(c, nullptr);
	const _COSAPI_DevInfo info =
		deviceInfo(c, COSAPI_DEVINFO_SERIALNUMBER | COSAPI_DEVINFO_FIRMWAREVERSION);
	EXPECT_EQ(Bytes(info.pbSerialNumber, info.pbSerialNumber + settings.serial.size()),
		  settings.serial);
	EXPECT_STREQ(info.firmwareVersion, "SKF-HID 3.4");
	// The connection is closed before the HID and protocol checks, so those checks cover the whole
	// session including teardown.
	EXPECT_EQ(connection.close(), COS_OK);
	EXPECT_EQ(key.hid.violations(), 0u);
	EXPECT_TRUE(key.sim.protocolErrors().empty());
}

void HidDeviceRows::fido()
{
	/* The frame's first four bytes are the channel id the reports carry. */
	const Bytes channel = { 0x0A, 0x0B, 0x0C, 0x0D };
	// The layout frames each report with the channel header and the CBOR command byte. The handler
	// gets only the payload and answers with status 00 followed by the payload reversed.
	constexpr uint8_t kCbor = 0x90;
	HidKeySim::Layout layout;
	layout.recvHeader = channel;
	layout.sendHeader = channel;
	layout.commandByte = kCbor;
	HidKeySim hid(layout);
	hid.setHandler([](const Bytes &payload) {
		Bytes r = { 0x00 };
		r.insert(r.end(), payload.rbegin(), payload.rend());
		return r;
	});
	HidKeyRow row(GetParam(), hid);
	ASSERT_NO_FATAL_FAILURE(row.open());
	_COSAPIContext *c = row.context();
	Bytes frame = channel;
	// The frame is the channel, 0x90, a big-endian length of 00 03 and "abc". The device sees only
	// 61 62 63, and its reply 00 63 62 61 comes back framed with length 00 04.
	frame.insert(frame.end(), { kCbor, 0x00, 0x03, 0x61, 0x62, 0x63 });
	Bytes out(64);
	size_t length = out.size();
	ASSERT_EQ(COSAPI_SendCommand(c, nullptr, frame.data(), frame.size(), out.data(), &length),
		  COS_OK);
	out.resize(length);
	ASSERT_FALSE(hid.requests().empty());
	EXPECT_EQ(hid.requests().back(), (Bytes{ 0x61, 0x62, 0x63 }));
	Bytes expected = channel;
	expected.insert(expected.end(), { kCbor, 0x00, 0x04, 0x00, 0x63, 0x62, 0x61 });
	EXPECT_EQ(out, expected);
	row.finish();
}

void HidDeviceRows::multiCard()
{
	HidKeySim hid;
	std::vector<Bytes> packets;
	// Guards the packet list, which both the handler and the checks below touch.
	std::mutex mutex;
	hid.setHandler([&](const Bytes &packet) {
		std::lock_guard<std::mutex> lock(mutex);
		packets.push_back(packet);
		/* Power on (80 20 slot 00 00): the card's answer to reset. */
		if (packet.size() == 5 && packet[0] == 0x80 && packet[1] == 0x20)
			return Bytes{ 0x3B, 0x8F, 0x80, 0x01, 0x90, 0x00 };
		// Any command other than power-on is answered 6D 00.
		return Bytes{ 0x6D, 0x00 };
	});
	HidKeyRow row(GetParam(), hid);
	ASSERT_NO_FATAL_FAILURE(row.open());
	_COSAPIContext *c = row.context();
	ReaderAPI *reader = c->instance->readerAPI();
	ASSERT_NE(reader, nullptr);
	Bytes atr(32);
	size_t length = atr.size();
	// Powering on slot 2 must produce the single packet 80 20 02 00 00. The trailing 90 00 status
	// is stripped from the reply, leaving the four ATR bytes.
	ASSERT_EQ(reader->powerOn(c->deviceHandle, nullptr, 2, atr.data(), &length), COS_OK);
	atr.resize(length);
	EXPECT_EQ(atr, (Bytes{ 0x3B, 0x8F, 0x80, 0x01 }));
	{
		std::lock_guard<std::mutex> lock(mutex);
		ASSERT_EQ(packets.size(), 1u);
		EXPECT_EQ(packets[0], (Bytes{ 0x80, 0x20, 0x02, 0x00, 0x00 }));
	}
	row.finish();
}

TEST_P(HidDeviceRows, ConnectsAndRunsItsOperation)
{
	// The legacy key reuses the FeKey flavour with its own report layout. A costype with no runner
	// fails without a fatal stop.
	switch (runnerOf(GetParam().costype)) {
	case Runner::EWallet: eWallet(); break;
	case Runner::FeKey: key(FpKeyModel::Flavour::FeKey, HidKeySim::Layout()); break;
	case Runner::ModuleKey: key(FpKeyModel::Flavour::ModuleKey, HidKeySim::Layout()); break;
	case Runner::LegacyKey: key(FpKeyModel::Flavour::FeKey, HidKeySim::legacyKeyLayout()); break;
	case Runner::SkfKey: skfKey(); break;
	case Runner::Fido: fido(); break;
	case Runner::MultiCard: multiCard(); break;
	default: ADD_FAILURE() << "no runner for device type " << GetParam().costype;
	}
}

// One instance per device row from HidRows, each named by rowName.
INSTANTIATE_TEST_SUITE_P(Hid, HidDeviceRows, testing::ValuesIn(rowsOf(Part::Devices)), rowName);

} /* namespace */
