/* The maker's FIDO key and HID multi-card reader through COSAPI_*: each
 * device type connects to a simulated device on the emulated USB bus; the
 * FIDO key passes frames through with the frame's channel id as report
 * header, the reader powers slots and carries APDUs in reader packets. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDFido.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDMultiCard.h"
#include "COSAPI/DeviceAPI/ReaderAPI_HIDMultiCard.h"
#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "COSAPI/Factory/COSInstance.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/hidkey/HidKeyUsbEndpoint.h"
#include "sim/usb/UsbDeviceDesc.h"
#include "sim/usb/UsbTestbed.h"

namespace {

using cosapi::sim::HidKeySim;
using cosapi::sim::HidKeyUsbEndpoint;
using cosapi::sim::UsbDeviceDesc;
using cosapi::sim::UsbTestbed;
using Bytes = std::vector<uint8_t>;

// Tests two simulated HID devices on the emulated USB bus, each reached through COSAPI_Connect.
// The first test checks that the connection picks DevAPI_HIDFido and that the FIDO key passes
// frames through, including how lengths and argument errors are handled. The second test checks
// that the connection picks ReaderAPI_HIDMultiCard and how that API wraps slot commands and APDUs
// into reader packets. SetUp installs the simulator handlers: the FIDO handler echoes each payload
// behind a 0x00 byte, and the reader handler sends each packet to ReaderModel, which logs the
// packet and answers it. A third test builds the APIs without a transport and checks their
// argument and support answers.
const Bytes kChannel = { 0x11, 0x22, 0x33, 0x44 };
// Command byte of the FIDO layout; in every frame it sits right after the four channel bytes.
constexpr uint8_t kCbor = 0x90;

// The tests connect to a device by passing, as address, the same number they gave as the third
// argument of hidClass, for example 6 for the FIDO key. The path then reads "0001:0006:00", with
// the address as four hex digits.
_COSAPI_ENUM_ELEMENT element(_COSAPI_COSTYPE costype, uint8_t address)
{
	_COSAPI_ENUM_ELEMENT e;
	// Clears the whole record so that every field not set below, and the tail of path, is zero.
	std::memset(&e, 0, sizeof(e));
	e.costype = costype;
	std::snprintf(e.path, sizeof(e.path), "0001:%04x:00", address);
	return e;
}

// Both directions use kChannel as the report header and kCbor as the command byte, so every report
// the API writes to this simulator starts 11 22 33 44 90.
HidKeySim::Layout fidoLayout()
{
	HidKeySim::Layout l;
	l.recvHeader = kChannel;
	l.sendHeader = kChannel;
	l.commandByte = kCbor;
	return l;
}

/* The reader side: packets 80 cmd slot 00 Lc data, answered per command. */
struct ReaderModel {
	// answer, last and count all take this lock, so the handler thread and the test's checks never
	// see packets while it is being changed.
	std::mutex mutex;
	std::vector<Bytes> packets;

	// Every packet is logged before it is checked, malformed ones too. A packet is well formed
	// when it is at least 5 bytes long, starts with 0x80 and is exactly 5 + Lc bytes, where Lc is
	// byte 4; for example, power-on 80 20 01 00 00 has Lc 0. Any other packet gets 67 00.
	Bytes answer(const Bytes &packet)
	{
		std::lock_guard<std::mutex> lock(mutex);
		packets.push_back(packet);
		if (packet.size() < 5 || packet[0] != 0x80 || packet.size() != 5u + packet[4])
			return { 0x67, 0x00 };
		switch (packet[1]) {
		case 0x20:
			return { 0x3B, 0x02, 0x14, 0x50, 0x90, 0x00 };
		case 0x22:
			// Byte 6 is the second byte of the carried APDU, its INS; INS B0 is refused with 6A
			// 82, which the test uses to produce a card error.
			if (packet[5 + 1] == 0xB0)
				return { 0x6A, 0x82 };
			return { 0xC0, 0xFF, 0xEE, 0x90, 0x00 };
		case 0x24:
			return { 0x90, 0x00 };
		}
		return { 0x6D, 0x00 };
	}
	Bytes last()
	{
		std::lock_guard<std::mutex> lock(mutex);
		// Returns an empty vector when no packet has been logged yet.
		return packets.empty() ? Bytes{} : packets.back();
	}
	size_t count()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return packets.size();
	}
};

class HidCards : public testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(bed.redirected()) << "run under umockdev-wrapper";
		// The FIDO handler replies with 00 followed by the payload, so a 3-byte payload yields the
		// 4-byte answer payload checked below.
		reader.setHandler([this](const Bytes &p) { return model.answer(p); });
		fido.setHandler([](const Bytes &payload) {
			Bytes r = { 0x00 };
			r.insert(r.end(), payload.begin(), payload.end());
			return r;
		});
		bed.addDevice(UsbDeviceDesc::hidClass(COSAPI_USB_VID_MAKER, 0x00D9, 5),
			      &readerEndpoint);
		bed.addDevice(UsbDeviceDesc::hidClass(COSAPI_USB_VID_MAKER, 0x0F23, 6),
			      &fidoEndpoint);
	}

	// Members are declared in dependency order: the simulators first, then the endpoints built on
	// them, then the bed. Members are destroyed in reverse order, so the bed goes before the
	// endpoints it was given pointers to.
	ReaderModel model;
	HidKeySim reader;
	HidKeySim fido{ fidoLayout() };
	HidKeyUsbEndpoint readerEndpoint{ reader };
	HidKeyUsbEndpoint fidoEndpoint{ fido };
	UsbTestbed bed;
};

TEST_F(HidCards, FidoFramesPassThroughWithTheirChannelId)
{
	// Cos type 224 at address 6 reaches the FIDO device, and the factory must pick DevAPI_HIDFido
	// for it.
	const _COSAPI_ENUM_ELEMENT e = element(224, 6);
	_COSAPIContext *c = nullptr;
	ASSERT_EQ(COSAPI_Connect(&e, nullptr, &c), COS_OK);
	EXPECT_EQ(typeid(*c->instance->devAPI()), typeid(DevAPI_HIDFido));
	/* Connecting set up the adapter's inter-process lock. */
	const auto *adapter = dynamic_cast<const BaseAPIEx_HIDKey *>(c->instance->baseAPI());
	ASSERT_NE(adapter, nullptr);
	EXPECT_NE(adapter->getLockHandle(), nullptr);

	/* The length field says 9, the payload is 3 bytes: 3 go out. */
	const Bytes frame = { 0x11, 0x22, 0x33, 0x44, kCbor, 0x00, 0x09, 0x04, 0x05, 0x06 };
	// Room for the 11-byte answer frame.
	Bytes out(32);
	size_t length = out.size();
	ASSERT_EQ(COSAPI_SendCommand(c, nullptr, frame.data(), frame.size(), out.data(), &length),
		  COS_OK);
	// The answer frame keeps the channel and command bytes, with length 00 04: the handler's 00
	// plus the three echoed bytes.
	EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(length)),
		  (Bytes{ 0x11, 0x22, 0x33, 0x44, kCbor, 0x00, 0x04, 0x00, 0x04, 0x05, 0x06 }));
	const auto reports = fido.writtenReports();
	ASSERT_FALSE(reports.empty());
	// The length the key receives is 3, counted from the bytes actually present, not the 9 the
	// caller wrote.
	EXPECT_EQ(Bytes(reports.back().begin(), reports.back().begin() + 7),
		  (Bytes{ 0x11, 0x22, 0x33, 0x44, kCbor, 0x00, 0x03 }));
	/* The length field says 1: still the 3 bytes to the frame's end. */
	Bytes shortField = frame;
	shortField[6] = 0x01;
	length = out.size();
	ASSERT_EQ(COSAPI_SendCommand(c, nullptr, shortField.data(), shortField.size(), out.data(),
				     &length),
		  COS_OK);
	// The handler received the whole tail of the frame, not the single byte the length field
	// names.
	EXPECT_EQ(fido.requests().back(), (Bytes{ 0x04, 0x05, 0x06 }));
	/* A buffer of exactly the 11-byte answer frame; one byte short keeps
	 * the caller's length. */
	length = 11;
	EXPECT_EQ(COSAPI_SendCommand(c, nullptr, frame.data(), frame.size(), out.data(), &length),
		  COS_OK);
	// On success the length is set to the answer's size, which here equals the buffer.
	EXPECT_EQ(length, 11u);
	length = 10;
	EXPECT_EQ(COSAPI_SendCommand(c, nullptr, frame.data(), frame.size(), out.data(), &length),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 10u);

	/* No payload: one report announcing 0. */
	const Bytes bare = { 0x11, 0x22, 0x33, 0x44, kCbor, 0x00, 0x00 };
	// A null output with length 0 asks for the size. The answer is 7 header bytes plus the
	// handler's lone 00, giving 8, and the handler sees an empty payload.
	length = 0;
	ASSERT_EQ(COSAPI_SendCommandEx(c, nullptr, 2, bare.data(), bare.size(), nullptr, &length),
		  COS_OK);
	EXPECT_EQ(length, 8u);
	EXPECT_EQ(fido.requests().back(), Bytes{});

	// Report count saved, to show below that none of the refused calls wrote anything.
	const size_t written = fido.writtenReports().size();
	EXPECT_EQ(COSAPI_SendCommandEx(c, nullptr, 3, frame.data(), frame.size(), out.data(),
				       &length),
		  COS_NOT_SUPPORTED);
	// Six bytes cannot hold the 7-byte header of channel, command and two length bytes.
	EXPECT_EQ(COSAPI_SendCommand(c, nullptr, frame.data(), 6, out.data(), &length),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(COSAPI_SendCommand(c, nullptr, nullptr, 7, out.data(), &length),
		  COS_BASEAPI_INVALID);
	/* The pointer checks come before the type. */
	EXPECT_EQ(COSAPI_SendCommandEx(c, nullptr, 3, nullptr, 7, out.data(), &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(fido.writtenReports().size(), written);
	_COSAPI_DevInfo info{};
	// The FIDO API offers no device information at all; its mask is 0, as the last test shows.
	EXPECT_EQ(COSAPI_GetDeviceInfo(c, nullptr, 0x10, &info), COS_NOT_SUPPORTED);
	EXPECT_EQ(COSAPI_DisConnect(c, nullptr), COS_OK);
	EXPECT_EQ(fido.violations(), 0u);
}

TEST_F(HidCards, MultiCardReaderPowersSlotsAndCarriesApdus)
{
	// Cos type 21 at address 5 reaches the reader, so readerAPI() must be the multi-card one.
	const _COSAPI_ENUM_ELEMENT e = element(21, 5);
	_COSAPIContext *c = nullptr;
	ASSERT_EQ(COSAPI_Connect(&e, nullptr, &c), COS_OK);
	ReaderAPI *api = c->instance->readerAPI();
	ASSERT_NE(api, nullptr);
	EXPECT_EQ(typeid(*api), typeid(ReaderAPI_HIDMultiCard));

	const auto *adapter = dynamic_cast<const BaseAPIEx_HIDKey *>(c->instance->baseAPI());
	ASSERT_NE(adapter, nullptr);
	EXPECT_NE(adapter->getLockHandle(), nullptr);

	_COSAPI_DevInfo info{};
	// Feature word 0x10 is the one flag this device supports (mask 0x10 below).
	EXPECT_EQ(COSAPI_GetDeviceInfo(c, nullptr, 0x10, &info), COS_OK);
	/* The facade clears the record first: ask the device API itself. */
	info.featureWord = 0xFFFF;
	EXPECT_EQ(c->instance->devAPI()->getDeviceInfo(c->deviceHandle, nullptr, 0x10, &info),
		  COS_OK);
	// The device API itself overwrote the 0xFFFF, so the 0 comes from it and not from the facade's
	// clearing.
	EXPECT_EQ(info.featureWord, 0u);
	EXPECT_EQ(COSAPI_GetDeviceInfo(c, nullptr, 0x8, &info), COS_NOT_SUPPORTED);
	// Device-information calls are answered without sending any reader packet.
	EXPECT_EQ(model.count(), 0u);

	Bytes atr(32);
	size_t length = atr.size();
	// Slot 1 gives packet 80 20 01 00 00. The reply's 90 00 is stripped, so the 6 reply bytes
	// leave a 4-byte ATR.
	ASSERT_EQ(api->powerOn(c->deviceHandle, nullptr, 1, atr.data(), &length), COS_OK);
	EXPECT_EQ(model.last(), (Bytes{ 0x80, 0x20, 0x01, 0x00, 0x00 }));
	EXPECT_EQ(Bytes(atr.begin(), atr.begin() + static_cast<long>(length)),
		  (Bytes{ 0x3B, 0x02, 0x14, 0x50 }));

	const Bytes select = { 0x00, 0xA4, 0x04, 0x00, 0x00 };
	Bytes out(16);
	length = out.size();
	// Slot 0x102 becomes slot byte 02. The 5-byte APDU follows the header with Lc 05, and C0 FF EE
	// comes back without its 90 00.
	ASSERT_EQ(api->sendAPDU(c->deviceHandle, nullptr, 0x102, select.data(), select.size(),
				out.data(), &length),
		  COS_OK);
	EXPECT_EQ(model.last(),
		  (Bytes{ 0x80, 0x22, 0x02, 0x00, 0x05, 0x00, 0xA4, 0x04, 0x00, 0x00 }));
	EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(length)),
		  (Bytes{ 0xC0, 0xFF, 0xEE }));

	/* The card's error is a return code, not reply bytes. */
	const Bytes read = { 0x00, 0xB0, 0x00, 0x00, 0x10 };
	length = out.size();
	// The INS B0 makes the model answer 6A 82, which comes back as a failing code, and the
	// caller's length stays at 16.
	EXPECT_NE(api->sendAPDU(c->deviceHandle, nullptr, 0, read.data(), read.size(), out.data(),
				&length),
		  COS_OK);
	EXPECT_EQ(length, out.size());

	// None of the refused calls below may reach the reader; the count is compared at the end.
	const size_t before = model.count();
	EXPECT_EQ(api->sendAPDU(c->deviceHandle, nullptr, 0, select.data(), 0, out.data(), &length),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(api->powerOn(c->deviceHandle, nullptr, 1, atr.data(), nullptr), COS_ARGUMENTBAD);
	// A 256-byte APDU is one more than the packet's one-byte Lc can name, and is refused as a
	// length error.
	const Bytes huge(256, 0);
	EXPECT_EQ(api->sendAPDU(c->deviceHandle, nullptr, 0, huge.data(), huge.size(), out.data(),
				&length),
		  COS_DATA_LEN_ERROR);
	EXPECT_EQ(api->warmReset(c->deviceHandle, nullptr, 0, atr.data(), &length),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(api->coldReset(c->deviceHandle, nullptr, 0, atr.data(), &length),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(model.count(), before);

	EXPECT_EQ(api->powerOff(c->deviceHandle, nullptr, 1), COS_OK);
	EXPECT_EQ(model.last(), (Bytes{ 0x80, 0x24, 0x01, 0x00, 0x00 }));
	/* The slot is the whole low byte. */
	EXPECT_EQ(api->powerOff(c->deviceHandle, nullptr, 0x1F3), COS_OK);
	// 0x1F3 keeps only F3 as the slot byte.
	EXPECT_EQ(model.last(), (Bytes{ 0x80, 0x24, 0xF3, 0x00, 0x00 }));
	EXPECT_EQ(COSAPI_DisConnect(c, nullptr), COS_OK);
	EXPECT_EQ(reader.violations(), 0u);
}

// Each API is built with a null adapter. Calls that need the device return COS_BASEAPI_INVALID,
// while getSupportedDevInfo answers without a transport: 0x10 for the multi-card device and 0 for
// FIDO, overwriting the 7 placed there.
TEST(HidCardApis, MissingTransports)
{
	DevAPI_HIDFido fidoApi(nullptr);
	DevAPI_HIDMultiCard cardDev(nullptr);
	ReaderAPI_HIDMultiCard cardReader(nullptr);
	const unsigned char path[] = "p";
	unsigned char out[8];
	size_t length = sizeof(out);
	EXPECT_EQ(fidoApi.initdevice(nullptr, nullptr, path, 1), COS_BASEAPI_INVALID);
	EXPECT_EQ(fidoApi.sendCommand(nullptr, nullptr, path, size_t(7), out, &length),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(cardDev.initdevice(nullptr, nullptr, path, 1), COS_BASEAPI_INVALID);
	_COSAPI_DevInfo info{};
	EXPECT_EQ(cardDev.getDeviceInfo(nullptr, nullptr, 0x10, &info), COS_BASEAPI_INVALID);
	EXPECT_EQ(cardReader.powerOn(nullptr, nullptr, 0, out, &length), COS_BASEAPI_INVALID);
	EXPECT_EQ(cardReader.powerOff(nullptr, nullptr, 0), COS_BASEAPI_INVALID);
	uint32_t mask = 0;
	EXPECT_EQ(cardDev.getSupportedDevInfo(&mask), COS_OK);
	EXPECT_EQ(mask, 0x10u);
	mask = 7;
	EXPECT_EQ(fidoApi.getSupportedDevInfo(&mask), COS_OK);
	EXPECT_EQ(mask, 0u);
	EXPECT_EQ(fidoApi.getSupportedDevInfo(nullptr), COS_ARGUMENTBAD);
	BaseAPIEx_HIDKey adapter;
	DevAPI_HIDMultiCard withAdapter(&adapter);
	// With a real adapter the null info record is the thing refused, giving COS_ARGUMENTBAD.
	EXPECT_EQ(withAdapter.getDeviceInfo(nullptr, nullptr, 0x10, nullptr), COS_ARGUMENTBAD);
}

} /* namespace */
