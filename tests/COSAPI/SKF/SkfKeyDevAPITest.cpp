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

SkfKeyModel::Settings keySettings()
{
	SkfKeyModel::Settings s;
	const SKFKeySettings product = SKFKeySettings::current();
	s.clearCosGuard.assign(product.clearCosGuard.begin(), product.clearCosGuard.end());
	s.firmwareVersion = 0x0A0B;
	return s;
}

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

_COSAPI_DevInfo filled()
{
	_COSAPI_DevInfo info;
	std::memset(&info, 0xAA, sizeof(info));
	return info;
}

TEST(SkfKeyDevAPI, FieldsByRequestBit)
{
	DevBench b;
	uint32_t mask = 0;
	ASSERT_EQ(b.dev.getSupportedDevInfo(&mask), COS_OK);
	EXPECT_EQ(mask, 0x129818u);

	/* No bits: the request still goes once and nothing is written. */
	_COSAPI_DevInfo info = filled();
	const _COSAPI_DevInfo untouched = filled();
	ASSERT_EQ(b.dev.getDeviceInfo(b.device.handle(), nullptr, 0, &info), COS_OK);
	EXPECT_EQ(b.sent(), 1u);
	EXPECT_EQ(b.server.received()[0], hex("80040000000000"));
	EXPECT_EQ(0, std::memcmp(&info, &untouched, sizeof(info)));

	/* Bits outside the mask: nothing sent. */
	for (uint32_t bit : { 0x40000u, 0x200000u }) {
		EXPECT_EQ(b.dev.getDeviceInfo(b.device.handle(), nullptr, bit, &info),
			  COS_NOT_SUPPORTED);
		EXPECT_EQ(b.sent(), 1u);
	}

	/* Either bit of the pair writes both values. */
	info = filled();
	ASSERT_EQ(b.dev.getDeviceInfo(b.device.handle(), nullptr, 0x20000, &info), COS_OK);
	EXPECT_EQ(info.moduleValueA, 10u);
	EXPECT_EQ(info.moduleValueB, 8u);
	EXPECT_EQ(info.recordCapacity, untouched.recordCapacity);

	info = filled();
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
	for (const Case &t : { Case{ 127, COS_OK }, Case{ 128, COS_RECEIVE_DATA_INVALID } }) {
		SCOPED_TRACE(t.length);
		DevBench b;
		b.sim.script(0xA9, { FpReply::ok(Bytes(t.length, 'v')) });
		_COSAPI_DevInfo info = filled();
		EXPECT_EQ(b.dev.getDeviceInfo(b.device.handle(), nullptr, 0x8000 | 0x800, &info),
			  t.expected);
		/* The fields before the text are written either way. */
		EXPECT_EQ(info.recordCapacity, 10u);
		if (t.expected == COS_OK) {
			EXPECT_EQ(std::string(info.firmwareVersion), std::string(t.length, 'v'));
		} else {
			EXPECT_EQ(static_cast<unsigned char>(info.firmwareVersion[0]), 0xAA);
		}
	}
}

TEST(SkfKeyDevAPI, ClearCOSTakesTheGuardBlock)
{
	DevBench b;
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
	SKFKeySettings::install(other);
	EXPECT_EQ(b.dev.clearCOS(b.device.handle(), nullptr), COS_IN_DATA_INVALID);
	SKFKeySettings::restoreDefaults();

	/* The serial and UART keys have no clear-COS. */
	DevAPI_SKFUartUKey uart(&b.adapter);
	BaseAPIEx_SerialFPModule serialAdapter;
	DevAPI_SKFSerial serial(&serialAdapter);
	const size_t before = b.sent();
	EXPECT_EQ(uart.clearCOS(b.device.handle(), nullptr), COS_NOT_SUPPORTED);
	EXPECT_EQ(serial.clearCOS(b.device.handle(), nullptr), COS_NOT_SUPPORTED);
	EXPECT_EQ(b.sent(), before);
}

TEST(SkfKeyDevAPI, RawPassThrough)
{
	DevBench b;
	const Bytes command = hex("80500000000008");
	size_t length = 0;
	ASSERT_EQ(b.dev.sendCommand(b.device.handle(), nullptr, command.data(), command.size(),
				    static_cast<unsigned char *>(nullptr), &length),
		  COS_OK);
	EXPECT_EQ(length, 10u);
	Bytes reply(9);
	length = reply.size();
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
	EXPECT_EQ(b.dev.sendCommand(b.device.handle(), nullptr,
				    static_cast<const unsigned char *>(nullptr), size_t(1),
				    reply.data(), &length),
		  COS_BASEAPI_INVALID);

	DevAPI_SKFUKey none(nullptr);
	EXPECT_EQ(none.initdevice(nullptr, nullptr, nullptr, 0), COS_BASEAPI_INVALID);
	_COSAPI_DevInfo info;
	EXPECT_EQ(none.getDeviceInfo(nullptr, nullptr, 0, &info), COS_BASEAPI_INVALID);
	EXPECT_EQ(b.dev.initdevice(b.device.handle(), nullptr,
				   reinterpret_cast<const unsigned char *>("path"), 4),
		  COS_OK);
}

} /* namespace */
