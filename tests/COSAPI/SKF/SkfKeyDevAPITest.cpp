/* The SKF keys' device API: which fields each request bit fills, what is
 * refused before anything is sent, the firmware text bounds, clear-COS with
 * the product's guard block, and the raw pass-through; over the real
 * vendor-class USB adapter with the simulated key behind a user device
 * kind. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_SKFSerial.h"
#include "COSAPI/DeviceAPI/DevAPI_SKFUKey.h"
#include "COSAPI/DeviceAPI/DevAPI_SKFUartUKey.h"
#include "COSAPI/SKF/SKFKeySettings.h"
#include "COSAPI/SKF/SkfKeyBench.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "sim/skf/SkfApduServer.h"
#include "sim/skf/SkfModuleFrontEnd.h"
#include "support/FakeClock.h"

namespace {

using cosapi::sim::FpReply;
using cosapi::sim::SkfApduServer;
using cosapi::sim::SkfKeyModel;
using skftest::hex;
using Bytes = SkfApduServer::Bytes;

// Builds the key model's settings from the product's current clear-COS guard, so the simulated key
// accepts the clear-COS the device API sends. The firmware version 0x0A0B comes back later as the
// first two feature-word bytes, 0A 0B.
SkfKeyModel::Settings keySettings()
{
	SkfKeyModel::Settings s;
	const SKFKeySettings product = SKFKeySettings::current();
	s.clearCosGuard.assign(product.clearCosGuard.begin(), product.clearCosGuard.end());
	s.firmwareVersion = 0x0A0B;
	return s;
}

// Members are built in declaration order, and the constructor hands each one references to those
// above it: sim and server to frontEnd, sim to device, adapter to dev. Reordering the fields would
// pass objects that are not yet constructed.
class DevBench
{
public:
	DevBench()
		: sim(cosapi::sim::FpModuleSim::Link::Usb), model(keySettings()), server(model),
		  frontEnd(sim, server), device(sim), dev(&adapter)
	{
	}

	size_t sent() const { return server.received().size(); }

	cosapi::test::FakeClock clock;
	cosapi::sim::FpModuleSim sim;
	SkfKeyModel model;
	SkfApduServer server;
	cosapi::sim::SkfModuleFrontEnd frontEnd;
	cosapi::sim::FpSimDevice device;
	BaseAPIEx_WBFKey adapter;
	DevAPI_SKFUKey dev;
};

/* The simulator's channel and the adapter's, armed with one SM4-CBC key. */
template <class Adapter>
void armChannel(cosapi::sim::FpModuleSim &sim, Adapter &adapter, const Bytes &key, const Bytes &iv)
{
	// Both ends take the same SM4-CBC key and IV, so frames that one encrypts can be read by the
	// other. The adapter only uses the parameters once they are set active.
	sim.setChannelKey(key, iv);
	adapter.getChannelCryptParam().setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, key.data(),
						  key.size(), iv.data(), iv.size());
	adapter.setActiveCryptParam(&adapter.getChannelCryptParam());
}

_COSAPI_DevInfo filled()
{
	_COSAPI_DevInfo info;
	// Every byte is 0xAA, so comparing against a second filled() copy shows which fields a call
	// wrote and which it left alone.
	std::memset(&info, 0xAA, sizeof(info));
	return info;
}

TEST(SkfKeyDevAPI, FieldsByRequestBit)
{
	DevBench b;
	uint32_t mask = 0;
	ASSERT_EQ(b.dev.getSupportedDevInfo(&mask), COS_OK);
	// The bits set here are 0x100000, 0x20000, 0x8000, 0x1000, 0x800, 0x10 and 0x8. The 0x40000
	// and 0x200000 tried below lie outside the mask.
	EXPECT_EQ(mask, 0x129818u);

	/* No bits: the request still goes once and nothing is written. */
	_COSAPI_DevInfo info = filled();
	const _COSAPI_DevInfo untouched = filled();
	// A zero mask still sends 80 04 exactly once and leaves every byte of info as filled.
	ASSERT_EQ(b.dev.getDeviceInfo(b.device.handle(), nullptr, 0, &info), COS_OK);
	EXPECT_EQ(b.sent(), 1u);
	EXPECT_EQ(b.server.received()[0], hex("80040000000000"));
	EXPECT_EQ(0, std::memcmp(&info, &untouched, sizeof(info)));

	/* Bits outside the mask: nothing sent. */
	for (uint32_t bit : { 0x40000u, 0x200000u }) {
		// An unsupported bit is refused before anything is sent, so the count stays at 1.
		EXPECT_EQ(b.dev.getDeviceInfo(b.device.handle(), nullptr, bit, &info),
			  COS_NOT_SUPPORTED);
		EXPECT_EQ(b.sent(), 1u);
	}

	/* Either bit of the pair writes both values. */
	info = filled();
	// 0x20000 alone sets both moduleValueA (10) and moduleValueB (8), but not recordCapacity.
	ASSERT_EQ(b.dev.getDeviceInfo(b.device.handle(), nullptr, 0x20000, &info), COS_OK);
	EXPECT_EQ(info.moduleValueA, 10u);
	EXPECT_EQ(info.moduleValueB, 8u);
	EXPECT_EQ(info.recordCapacity, untouched.recordCapacity);
	info = filled();
	ASSERT_EQ(b.dev.getDeviceInfo(b.device.handle(), nullptr, 0x100000, &info), COS_OK);
	EXPECT_EQ(info.moduleValueA, 10u);
	EXPECT_EQ(info.moduleValueB, 8u);

	/* A refused 80 04 is its mapped status word; nothing is written. */
	info = filled();
	// Forces 6A82 for the next APDU only. The device API maps it to COS_FILE_NOT_FOUND and writes
	// nothing.
	b.server.overrideNext([](const SkfApduServer::Apdu &) {
		return SkfKeyModel::Reply{ 0x6A82, {} };
	});
	EXPECT_EQ(b.dev.getDeviceInfo(b.device.handle(), nullptr, 0x800, &info),
		  COS_FILE_NOT_FOUND);
	EXPECT_EQ(info.recordCapacity, untouched.recordCapacity);

	info = filled();
	// Several bits share one 80 04. The feature word carries the model's firmware version,
	// followed by two zero bytes.
	ASSERT_EQ(b.dev.getDeviceInfo(b.device.handle(), nullptr, 0x10 | 0x8 | 0x800 | 0x1000,
				      &info),
		  COS_OK);
	const unsigned char word[4] = { 0x0A, 0x0B, 0, 0 };
	EXPECT_EQ(0, std::memcmp(&info.featureWord, word, 4));
	const Bytes &serial = b.model.settings().serial;
	EXPECT_EQ(0, std::memcmp(info.pbSerialNumber, serial.data(), serial.size()));
	EXPECT_EQ(info.recordCapacity, 10u);
	EXPECT_EQ(info.firstRecordIndex, 0u);
}

TEST(SkfKeyDevAPI, FirmwareTextBounds)
{
	struct Case {
		size_t length;
		COSRet expected;
	};
	// 127 characters is the longest text accepted and 128 the first refused.
	for (const Case &t : { Case{ 127, COS_OK }, Case{ 128, COS_RECEIVE_DATA_INVALID } }) {
		SCOPED_TRACE(t.length);
		DevBench b;
		// The module command 0xA9 answers with length bytes of 'v'. 0x800 fields come from 80 04
		// and are written before the text is checked.
		b.sim.script(0xA9, { FpReply::ok(Bytes(t.length, 'v')) });
		_COSAPI_DevInfo info = filled();
		EXPECT_EQ(b.dev.getDeviceInfo(b.device.handle(), nullptr, 0x8000 | 0x800, &info),
			  t.expected);
		/* The fields before the text are written either way. */
		EXPECT_EQ(info.recordCapacity, 10u);
		if (t.expected == COS_OK) {
			EXPECT_EQ(std::string(info.firmwareVersion), std::string(t.length, 'v'));
		} else {
			// A refused text leaves the field untouched, so its first byte is still 0xAA.
			EXPECT_EQ(static_cast<unsigned char>(info.firmwareVersion[0]), 0xAA);
		}
	}
}

TEST(SkfKeyDevAPI, FirmwareStatusIsMapped)
{
	DevBench b;
	// Module status 0xD0 maps to COS_DEV_WAITING, and no text is copied.
	b.sim.script(0xA9, { FpReply::withStatus(0xD0, Bytes{ 'v' }) });
	_COSAPI_DevInfo info = filled();
	EXPECT_EQ(b.dev.getDeviceInfo(b.device.handle(), nullptr, 0x8000, &info), COS_DEV_WAITING);
	EXPECT_EQ(static_cast<unsigned char>(info.firmwareVersion[0]), 0xAA);
}

/* With the transport's channel armed, the USB key sends only the module
 * command 0xA9 under it; the serial key sends everything under it. */
TEST(SkfKeyDevAPI, WhichCommandsTakeTheArmedChannel)
{
	const Bytes key = hex("0123456789ABCDEFFEDCBA9876543210");
	const Bytes iv = hex("000102030405060708090A0B0C0D0E0F");
	// Asks the key for 8 bytes, so the raw reply is those 8 bytes followed by 90 00.
	const Bytes random8 = hex("80500000000008");
	{
		DevBench b;
		armChannel(b.sim, b.adapter, key, iv);
		_COSAPI_DevInfo info = filled();
		ASSERT_EQ(b.dev.getDeviceInfo(b.device.handle(), nullptr, 0x8 | 0x8000, &info),
			  COS_OK);
		EXPECT_EQ(std::string(info.firmwareVersion), b.model.settings().firmwareText);
		Bytes reply(16);
		size_t length = reply.size();
		ASSERT_EQ(b.dev.sendCommand(b.device.handle(), nullptr, random8.data(),
					    random8.size(), reply.data(), &length),
			  COS_OK);
		ASSERT_EQ(b.dev.clearCOS(b.device.handle(), nullptr), COS_OK);
		const auto requests = b.sim.requests();
		// In order these are 80 04, 0xA9, the raw command and clear-COS. Only the module command
		// is encrypted.
		ASSERT_EQ(requests.size(), 4u);
		EXPECT_FALSE(requests[0].encrypted); /* 80 04 */
		EXPECT_TRUE(requests[1].encrypted);  /* 0xA9 */
		EXPECT_FALSE(requests[2].encrypted); /* raw */
		EXPECT_FALSE(requests[3].encrypted); /* 80 ED */
	}
	{
		/* The UART UKey's 80 04 travels in a module frame, still plain. */
		DevBench b;
		// Cascade mode is set before the UART device API is built over the adapter. Its 80 04 then
		// arrives in a module frame.
		b.adapter.set_cascade_communicate(true);
		DevAPI_SKFUartUKey uart(&b.adapter);
		armChannel(b.sim, b.adapter, key, iv);
		_COSAPI_DevInfo info = filled();
		ASSERT_EQ(uart.getDeviceInfo(b.device.handle(), nullptr, 0x8 | 0x8000, &info),
			  COS_OK);
		EXPECT_EQ(0, std::memcmp(info.pbSerialNumber, b.model.settings().serial.data(),
					 b.model.settings().serial.size()));
		const auto requests = b.sim.requests();
		ASSERT_EQ(requests.size(), 2u);
		EXPECT_TRUE(requests[0].moduleFrame);
		EXPECT_FALSE(requests[0].encrypted); /* 80 04 */
		EXPECT_TRUE(requests[1].encrypted);  /* 0xA9 */
	}
	{
		cosapi::test::FakeClock clock;
		// A serial link and serial adapter. All three requests go module-framed and encrypted.
		cosapi::sim::FpModuleSim sim(cosapi::sim::FpModuleSim::Link::Serial);
		SkfKeyModel model(keySettings());
		SkfApduServer server(model);
		cosapi::sim::SkfModuleFrontEnd frontEnd(sim, server);
		cosapi::sim::FpSimDevice device(sim);
		BaseAPIEx_SerialFPModule adapter;
		DevAPI_SKFSerial dev(&adapter);
		armChannel(sim, adapter, key, iv);
		_COSAPI_DevInfo info = filled();
		ASSERT_EQ(dev.getDeviceInfo(device.handle(), nullptr, 0x8 | 0x8000, &info), COS_OK);
		EXPECT_EQ(0, std::memcmp(info.pbSerialNumber, model.settings().serial.data(),
					 model.settings().serial.size()));
		EXPECT_EQ(std::string(info.firmwareVersion), model.settings().firmwareText);
		/* Raw bytes are a ready APDU inside the module frame. */
		Bytes reply(16);
		size_t length = reply.size();
		ASSERT_EQ(dev.sendCommand(device.handle(), nullptr, random8.data(), random8.size(),
					  reply.data(), &length),
			  COS_OK);
		// 10 = 8 random bytes plus the status word at offsets 8 and 9. The server receives the raw
		// APDU unchanged.
		ASSERT_EQ(length, 10u);
		EXPECT_EQ(Bytes(reply.begin() + 8, reply.begin() + 10), hex("9000"));
		EXPECT_EQ(server.received().back(), random8);
		const auto requests = sim.requests();
		ASSERT_EQ(requests.size(), 3u);
		for (const auto &r : requests) {
			EXPECT_TRUE(r.moduleFrame);
			EXPECT_TRUE(r.encrypted);
		}
	}
}

TEST(SkfKeyDevAPI, ClearCOSTakesTheGuardBlock)
{
	DevBench b;
	// A label is set so that its absence after clear-COS shows the key really cleared.
	b.model.setLabel(hex("4C41"));
	ASSERT_EQ(b.dev.clearCOS(b.device.handle(), nullptr), COS_OK);
	const Bytes expected = [] {
		Bytes a = hex("80ED000000 0020");
		const SKFKeySettings s = SKFKeySettings::current();
		a.insert(a.end(), s.clearCosGuard.begin(), s.clearCosGuard.end());
		return a;
	}();
	EXPECT_EQ(b.server.received().back(), expected);
	EXPECT_TRUE(b.model.label().empty());

	/* A product whose guard the key does not know is refused by the key. */
	SKFKeySettings other;
	other.clearCosGuard.fill(0x01);
	// The install is process-wide. These are EXPECT checks, not ASSERT, so restoreDefaults is
	// always reached and later tests see the default guard again.
	SKFKeySettings::install(other);
	EXPECT_EQ(b.dev.clearCOS(b.device.handle(), nullptr), COS_IN_DATA_INVALID);
	SKFKeySettings::restoreDefaults();

	/* The serial and UART keys have no clear-COS. */
	DevAPI_SKFUartUKey uart(&b.adapter);
	BaseAPIEx_SerialFPModule serialAdapter;
	DevAPI_SKFSerial serial(&serialAdapter);
	// Neither call may reach the key. The serial adapter here is not wired to any simulator, and
	// the count must not move.
	const size_t before = b.sent();
	EXPECT_EQ(uart.clearCOS(b.device.handle(), nullptr), COS_NOT_SUPPORTED);
	EXPECT_EQ(serial.clearCOS(b.device.handle(), nullptr), COS_NOT_SUPPORTED);
	EXPECT_EQ(b.sent(), before);
}

TEST(SkfKeyDevAPI, RawPassThrough)
{
	DevBench b;
	const Bytes command = hex("80500000000008");
	// A null buffer with length 0 is a size query, and 10 bytes are needed.
	size_t length = 0;
	ASSERT_EQ(b.dev.sendCommand(b.device.handle(), nullptr, command.data(), command.size(),
				    static_cast<unsigned char *>(nullptr), &length),
		  COS_OK);
	EXPECT_EQ(length, 10u);
	Bytes reply(9);
	length = reply.size();
	// A 9-byte buffer is refused, and length keeps the caller's 9 rather than the needed 10.
	EXPECT_EQ(b.dev.sendCommand(b.device.handle(), nullptr, command.data(), command.size(),
				    reply.data(), &length),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 9u);
	reply.resize(10);
	length = reply.size();
	ASSERT_EQ(b.dev.sendCommand(b.device.handle(), nullptr, command.data(), command.size(),
				    reply.data(), &length),
		  COS_OK);
	EXPECT_EQ(Bytes(reply.end() - 2, reply.end()), hex("9000"));
	// A null command with a nonzero length is rejected as an invalid base API call.
	EXPECT_EQ(b.dev.sendCommand(b.device.handle(), nullptr,
				    static_cast<const unsigned char *>(nullptr), size_t(1),
				    reply.data(), &length),
		  COS_BASEAPI_INVALID);

	// With no adapter, every call returns COS_BASEAPI_INVALID. The working dev still accepts
	// initdevice with a 4-byte path.
	DevAPI_SKFUKey none(nullptr);
	EXPECT_EQ(none.initdevice(nullptr, nullptr, nullptr, 0), COS_BASEAPI_INVALID);
	_COSAPI_DevInfo info;
	EXPECT_EQ(none.getDeviceInfo(nullptr, nullptr, 0, &info), COS_BASEAPI_INVALID);
	EXPECT_EQ(b.dev.initdevice(b.device.handle(), nullptr,
				   reinterpret_cast<const unsigned char *>("path"), 4),
		  COS_OK);
}

} /* namespace */
