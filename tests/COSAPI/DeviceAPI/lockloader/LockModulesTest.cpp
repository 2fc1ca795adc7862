/* The four lock-type module device APIs, each built by the factory for its
 * device type on a simulated module (serial UART, vendor-class USB, HID),
 * driven through the library functions. */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "COSAPI/DeviceAPI/DevAPI_HIDLockFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialLock2FPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialLockFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_USBLockModule.h"
#include "COSAPI/DeviceAPI/FPModuleDevSettings.h"
#include "FactoryBed.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/lockmodule/LockModuleSim.h"
#include "sim/lockmodule/LockUsbBridge.h"

namespace {

using namespace lockloadertest;
using cosapi::sim::HidKeySim;
using cosapi::sim::LockModuleSim;
using cosapi::sim::LockRequest;
using cosapi::sim::LockUsbBridge;

// Module address that every acknowledge built by ack carries and that expectCommand requires on
// every request the device API sends.
const std::array<uint8_t, 4> kBroadcast = { 0xFF, 0xFF, 0xFF, 0xFF };

/* An acknowledge with a confirmation code and data. */
Bytes ack(uint8_t code, const Bytes &data = {})
{
	// The confirmation code goes first and the data follows, framed as a packet with id 0x07. For
	// example, ack(0x00, textBytes("V")) carries the content {0x00, 'V'}, and ack(0x18) carries
	// only {0x18}.
	Bytes content = { code };
	content.insert(content.end(), data.begin(), data.end());
	return LockModuleSim::packet(kBroadcast, 0x07, content);
}

// Checks one request as the simulator received it: the broadcast address, packet id 0x01, a
// checksum the simulator found correct, and exactly the given content.
void expectCommand(const LockRequest &r, const Bytes &content)
{
	EXPECT_EQ(r.address, kBroadcast);
	EXPECT_EQ(r.id, 0x01);
	EXPECT_TRUE(r.checkOk);
	EXPECT_EQ(r.content, content);
}

// Each device type must make the factory build its own lock class. Types 159 and 212 share one
// serial simulator, 222 reaches the same simulator through the USB bridge, and 183 runs on the HID
// simulator. None of the resulting instances has an fpAPI.
TEST(LockModules, FactoryBuildsEachLockClass)
{
	LockModuleSim sim;
	LockUsbBridge usb(sim);
	HidKeySim hid;
	struct Row {
		_COSAPI_COSTYPE costype;
		// A common endpoint reference, so one table can hold the serial simulator, the USB bridge
		// and the HID simulator side by side.
		cosapi::sim::FpSimEndpoint &endpoint;
		// A plain function pointer; the captureless lambdas in the table convert to it.
		bool (*is)(DevAPI *);
	};
	const Row rows[] = {
		{ 159, sim, [](DevAPI *d) { return dynamic_cast<DevAPI_SerialLockFPModule *>(d) != nullptr; } },
		{ 212, sim, [](DevAPI *d) { return dynamic_cast<DevAPI_SerialLock2FPModule *>(d) != nullptr; } },
		{ 222, usb, [](DevAPI *d) { return dynamic_cast<DevAPI_USBLockModule *>(d) != nullptr; } },
		{ 183, hid, [](DevAPI *d) { return dynamic_cast<DevAPI_HIDLockFPModule *>(d) != nullptr; } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(testing::Message() << "device type " << row.costype);
		// A new bed for each row, so each device type gets its own factory build on its row's
		// endpoint.
		FactoryBed bed(row.endpoint, row.costype);
		ASSERT_TRUE(bed.ready());
		EXPECT_TRUE(row.is(bed.dev()));
		EXPECT_EQ(bed.instance->fpAPI(), nullptr);
	}
}

TEST(LockModules, SerialModuleSwitchesEraseAndSpeed)
{
	LockModuleSim sim;
	FactoryBed bed(sim, 159);
	ASSERT_TRUE(bed.ready());

	ASSERT_EQ(COSAPI_FPModule_ToLoader(&bed.context, &bed.cosContext, 0, 0), COS_OK);
	ASSERT_EQ(COSAPI_FPModule_ClearCOS(&bed.context, &bed.cosContext), COS_OK);
	auto requests = sim.requests();
	ASSERT_EQ(requests.size(), 2u);
	// On type 159 the loader switch sends 0xFE and four fixed bytes, and the erase sends 0x1A
	// 0x01, in that order.
	expectCommand(requests[0], { 0xFE, 'K', 'R', 'V', 'N' });
	expectCommand(requests[1], { 0x1A, 0x01 });

	/* The speed goes as a multiple of 9,600 (integer division). */
	const struct {
		uint32_t baud;
		COSRet result;
		Bytes content;
	} speeds[] = {
		{ 57600, COS_OK, { 0x0E, 0x04, 0x06 } },
		{ 14400, COS_OK, { 0x0E, 0x04, 0x01 } },
		{ 115200, COS_OK, { 0x0E, 0x04, 0x0C } },
		{ 9600, COS_OK, { 0x0E, 0x04, 0x01 } },
		{ 9599, COS_ARGUMENTBAD, {} },
		{ 115201, COS_ARGUMENTBAD, {} },
		{ 4800, COS_ARGUMENTBAD, {} },
		{ 230400, COS_ARGUMENTBAD, {} },
	};
	// The last content byte is baud / 9600. For example, 57600 gives 6, 115200 gives 0x0C, and
	// 14400 gives 1, the same as 9600. Rates below 9600 or above 115200 are refused without
	// sending.
	for (const auto &s : speeds) {
		SCOPED_TRACE(s.baud);
		// Taken before each call, so a refused rate can be shown to have sent no request at all.
		const size_t before = sim.requests().size();
		EXPECT_EQ(COSAPI_SwitchSerialParameter(&bed.context, &bed.cosContext, s.baud, 0, 8, 0, 1),
			  s.result);
		requests = sim.requests();
		if (s.content.empty()) {
			EXPECT_EQ(requests.size(), before);
		} else {
			ASSERT_EQ(requests.size(), before + 1);
			expectCommand(requests.back(), s.content);
		}
	}

	/* Raw commands: type 1 is a ready lock packet (the framing adds the
	 * sum), type 4 is no type of this module. */
	const Bytes packet = hex("EF01 FFFFFFFF 01 0003 FB");
	Bytes out(64);
	// An in/out length: the call is given the buffer size and hands back the reply length.
	size_t length = out.size();
	ASSERT_EQ(COSAPI_SendCommandEx(&bed.context, &bed.cosContext, COSAPI_CMDSET_BINARY,
				       packet.data(), packet.size(), out.data(), &length),
		  COS_OK);
	// The length field 0003 counts FB and the two sum bytes. checkOk shows the framing appended a
	// sum the simulator accepted.
	expectCommand(sim.requests().back(), { 0xFB });
	length = out.size();
	// On this serial module the lock-packet set is refused. The USB module further down takes it
	// and refuses the binary set instead.
	EXPECT_EQ(COSAPI_SendCommandEx(&bed.context, &bed.cosContext, COSAPI_CMDSET_LOCKPACKET,
				       packet.data(), packet.size(), out.data(), &length),
		  COS_NOT_SUPPORTED);

	/* Mode 3 is no loader switch of these modules. */
	const size_t before = sim.requests().size();
	// Refused before anything is sent, as the unchanged request count on the next line shows.
	EXPECT_EQ(COSAPI_FPModule_ToLoader_V2(&bed.context, &bed.cosContext, 0, 0), COS_ARGUMENTBAD);
	EXPECT_EQ(sim.requests().size(), before);
	_COSAPI_DevInfo info;
	// Type 159 has no firmware version query; type 212 below does.
	EXPECT_EQ(COSAPI_GetDeviceInfo(&bed.context, &bed.cosContext, COSAPI_DEVINFO_FIRMWAREVERSION,
				       &info),
		  COS_NOT_SUPPORTED);
}

// TimeoutRecorder wraps the simulator and records the time-out of each transfer, so the test can
// see which time-out a command really uses.
TEST(LockModules, CommandsTakeTheirOwnTimeOuts)
{
	LockModuleSim sim;
	TimeoutRecorder recorder(sim);
	FactoryBed bed(recorder, 159);
	ASSERT_TRUE(bed.ready());
	bed.cosContext.hasTimeout = 1;
	// The caller asks for 200 ms, so the switch's 1000 ms and the speed's 800 ms show that those
	// commands set their own time-outs.
	bed.cosContext.timeout = 200;
	const struct {
		const char *what;
		std::function<COSRet()> run;
		uint64_t timeoutMs;
	} rows[] = {
		{ "loader switch", [&] { return COSAPI_FPModule_ToLoader(&bed.context, &bed.cosContext, 0, 0); }, 1000 },
		{ "speed", [&] { return COSAPI_SwitchSerialParameter(&bed.context, &bed.cosContext, 38400, 0, 8, 0, 1); }, 800 },
		{ "erase", [&] { return COSAPI_FPModule_ClearCOS(&bed.context, &bed.cosContext); }, 200 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		// Cleared for each row, so only the transfers of that row's command are checked.
		recorder.timeouts.clear();
		ASSERT_EQ(row.run(), COS_OK);
		// Without at least one recorded transfer, the loop below would pass on nothing.
		ASSERT_FALSE(recorder.timeouts.empty());
		for (uint64_t t : recorder.timeouts)
			EXPECT_EQ(t, row.timeoutMs);
	}
	/* The caller's context stays as it was. */
	EXPECT_EQ(bed.cosContext.timeout, 200u);

	/* The second serial module asks its version with 1,000 ms; the HID
	 * module asks it, and erases, with the caller's time-out. */
	LockModuleSim sim2;
	TimeoutRecorder recorder2(sim2);
	FactoryBed bed2(recorder2, 212);
	ASSERT_TRUE(bed2.ready());
	HidKeySim hid;
	// Every APDU is answered 90 00, so each HID command in the table succeeds.
	hid.setHandler([](const Bytes &) { return Bytes{ 0x90, 0x00 }; });
	TimeoutRecorder recorder3(hid);
	FactoryBed bed3(recorder3, 183);
	ASSERT_TRUE(bed3.ready());
	// Both beds get the same 200 ms caller time-out, so the rows can tell the module's own 1000 ms
	// apart from it.
	for (FactoryBed *b : { &bed2, &bed3 }) {
		b->cosContext.hasTimeout = 1;
		b->cosContext.timeout = 200;
	}
	_COSAPI_DevInfo info;
	const struct {
		const char *what;
		TimeoutRecorder &recorder;
		std::function<COSRet()> run;
		uint64_t timeoutMs;
	} more[] = {
		{ "serial version", recorder2,
		  [&] {
			  // Queued inside the lambda, so the reply is waiting exactly when this row runs and
			  // not earlier.
			  sim2.queueReply(ack(0x00, textBytes("V")));
			  return COSAPI_GetDeviceInfo(&bed2.context, &bed2.cosContext,
						      COSAPI_DEVINFO_FIRMWAREVERSION, &info);
		  },
		  1000 },
		{ "serial loader switch", recorder2, [&] { return COSAPI_FPModule_ToLoader(&bed2.context, &bed2.cosContext, 0, 0); }, 1000 },
		{ "HID version", recorder3,
		  [&] {
			  return COSAPI_GetDeviceInfo(&bed3.context, &bed3.cosContext,
						      COSAPI_DEVINFO_FIRMWAREVERSION, &info);
		  },
		  200 },
		{ "HID loader switch", recorder3, [&] { return COSAPI_FPModule_ToLoader(&bed3.context, &bed3.cosContext, 0, 0); }, 1000 },
		{ "HID erase", recorder3, [&] { return COSAPI_FPModule_ClearCOS(&bed3.context, &bed3.cosContext); }, 200 },
	};
	for (const auto &row : more) {
		SCOPED_TRACE(row.what);
		// Each row clears only the recorder of its own bed.
		row.recorder.timeouts.clear();
		ASSERT_EQ(row.run(), COS_OK);
		ASSERT_FALSE(row.recorder.timeouts.empty());
		for (uint64_t t : row.recorder.timeouts)
			EXPECT_EQ(t, row.timeoutMs);
	}
}

TEST(LockModules, ModuleAnswersDecideTheSwitch)
{
	LockModuleSim sim;
	FactoryBed bed(sim, 159);
	ASSERT_TRUE(bed.ready());
	// Confirmation code 0x18 is reported as COS_DEV_STORAGE_ERROR; the version query below maps it
	// the same way.
	sim.queueReply(ack(0x18));
	EXPECT_EQ(COSAPI_FPModule_ToLoader(&bed.context, &bed.cosContext, 0, 0),
		  COS_DEV_STORAGE_ERROR);
	/* A module that does not answer makes the switch fail. */
	sim.queueSilence();
	EXPECT_EQ(COSAPI_FPModule_ToLoader(&bed.context, &bed.cosContext, 0, 0), COS_DEV_TIMEOUT);
	/* A failed write ends the command before any read. */
	const size_t reads = sim.readLengths().size();
	sim.failNextWrite(DEVIO_COMMUNICATE_FAIL);
	// Only a failure is required here, not a particular code.
	EXPECT_NE(COSAPI_FPModule_ClearCOS(&bed.context, &bed.cosContext), COS_OK);
	EXPECT_EQ(sim.readLengths().size(), reads);
}

TEST(LockModules, SecondSerialModuleReportsItsVersion)
{
	LockModuleSim sim;
	FactoryBed bed(sim, 212);
	ASSERT_TRUE(bed.ready());
	// The version text follows confirmation code 0x00 and is copied into firmwareVersion.
	sim.queueReply(ack(0x00, textBytes("LK2-1.07")));
	_COSAPI_DevInfo info;
	ASSERT_EQ(COSAPI_GetDeviceInfo(&bed.context, &bed.cosContext, COSAPI_DEVINFO_FIRMWAREVERSION,
				       &info),
		  COS_OK);
	EXPECT_STREQ(info.firmwareVersion, "LK2-1.07");
	expectCommand(sim.requests().back(), { 0xFB });

	/* Unsupported bits and no bits send nothing. */
	const size_t before = sim.requests().size();
	// Called directly rather than through the library, so raw flag words can be passed.
	DevAPI *dev = bed.dev();
	// Flag 0x8 is not supported and flag 0 is an empty request that succeeds. A null info pointer
	// with flag 0x8000 is an argument error. None of the three sends anything.
	EXPECT_EQ(dev->getDeviceInfo(bed.device.handle(), &bed.cosContext, 0x8, &info),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(dev->getDeviceInfo(bed.device.handle(), &bed.cosContext, 0, &info), COS_OK);
	EXPECT_EQ(dev->getDeviceInfo(bed.device.handle(), &bed.cosContext, 0x8000, nullptr),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(sim.requests().size(), before);

	/* A refused request is the module's code, whatever text came with it. */
	sim.queueReply(ack(0x18, textBytes("BAD")));
	EXPECT_EQ(COSAPI_GetDeviceInfo(&bed.context, &bed.cosContext, COSAPI_DEVINFO_FIRMWAREVERSION,
				       &info),
		  COS_DEV_STORAGE_ERROR);
	// On a refused reply, the text that came with it is not copied into the field.
	EXPECT_STRNE(info.firmwareVersion, "BAD");

	/* A text that does not fit the field with its NUL is refused. */
	sim.queueReply(ack(0x00, Bytes(128, 'x')));
	EXPECT_EQ(COSAPI_GetDeviceInfo(&bed.context, &bed.cosContext, COSAPI_DEVINFO_FIRMWAREVERSION,
				       &info),
		  COS_RECEIVE_DATA_INVALID);
	sim.queueReply(ack(0x00, Bytes(127, 'y')));
	ASSERT_EQ(COSAPI_GetDeviceInfo(&bed.context, &bed.cosContext, COSAPI_DEVINFO_FIRMWAREVERSION,
				       &info),
		  COS_OK);
	EXPECT_EQ(std::string(info.firmwareVersion), std::string(127, 'y'));

	/* The loader switch carries the firmware's argument; no erase here. */
	ASSERT_EQ(COSAPI_FPModule_ToLoader(&bed.context, &bed.cosContext, 0, 0), COS_OK);
	// Unlike type 159's fixed bytes, type 212's switch sends 0xFE followed by the firmware's
	// loaderArgumentV1 from the current settings.
	const auto argument = FPModuleDevSettings::current().loaderArgumentV1;
	Bytes expected = { 0xFE };
	expected.insert(expected.end(), argument.begin(), argument.end());
	expectCommand(sim.requests().back(), expected);
	// Type 212 offers neither erase nor speed switch.
	EXPECT_EQ(COSAPI_FPModule_ClearCOS(&bed.context, &bed.cosContext), COS_NOT_SUPPORTED);
	EXPECT_EQ(COSAPI_SwitchSerialParameter(&bed.context, &bed.cosContext, 57600, 0, 8, 0, 1),
		  COS_NOT_SUPPORTED);
}

TEST(LockModules, UsbModuleOverTheVendorInterface)
{
	LockModuleSim sim;
	LockUsbBridge usb(sim);
	FactoryBed bed(usb, 222);
	ASSERT_TRUE(bed.ready());
	ASSERT_EQ(COSAPI_FPModule_ToLoader(&bed.context, &bed.cosContext, 0, 0), COS_OK);
	ASSERT_EQ(COSAPI_FPModule_ClearCOS(&bed.context, &bed.cosContext), COS_OK);
	const auto requests = sim.requests();
	ASSERT_EQ(requests.size(), 2u);
	// Through the vendor interface, the bridge delivers the same switch and erase contents as the
	// serial type 159.
	expectCommand(requests[0], { 0xFE, 'K', 'R', 'V', 'N' });
	expectCommand(requests[1], { 0x1A, 0x01 });

	/* A ready lock packet: the framing adds the sum, and takes it off the
	 * reply again. */
	const Bytes packet = hex("EF01 FFFFFFFF 01 0003 FB");
	Bytes out(64);
	size_t length = out.size();
	ASSERT_EQ(COSAPI_SendCommandEx(&bed.context, &bed.cosContext, COSAPI_CMDSET_LOCKPACKET,
				       packet.data(), packet.size(), out.data(), &length),
		  COS_OK);
	expectCommand(sim.requests().back(), { 0xFB });
	// length now holds the reply length, so out is cut down to the reply.
	out.resize(length);
	Bytes unsummed = ack(0x00);
	// The expected reply is the acknowledge without its last two bytes, the sum that the framing
	// takes off.
	unsummed.resize(unsummed.size() - 2);
	EXPECT_EQ(out, unsummed);
	EXPECT_EQ(COSAPI_SendCommandEx(&bed.context, &bed.cosContext, COSAPI_CMDSET_BINARY,
				       packet.data(), packet.size(), out.data(), &length),
		  COS_NOT_SUPPORTED);
	// A null output length pointer is answered with COS_BASEAPI_INVALID.
	EXPECT_EQ(COSAPI_SendCommand(&bed.context, &bed.cosContext, packet.data(), packet.size(),
				     out.data(), nullptr),
		  COS_BASEAPI_INVALID);
}

TEST(LockModules, HidModuleSpeaksClass80Apdus)
{
	HidKeySim hid;
	std::vector<Bytes> apdus;
	// Records every APDU and answers by its INS byte: FB gets text and 90 00, 1A gets 65 81, and
	// anything else gets 90 00.
	hid.setHandler([&](const Bytes &request) {
		apdus.push_back(request);
		// The size check keeps request[1] inside the request.
		if (request.size() >= 2 && request[1] == 0xFB)
			return cat(textBytes("HL-3.2"), { 0x90, 0x00 });
		if (request.size() >= 2 && request[1] == 0x1A)
			return Bytes{ 0x65, 0x81 };
		return Bytes{ 0x90, 0x00 };
	});
	FactoryBed bed(hid, 183);
	ASSERT_TRUE(bed.ready());

	_COSAPI_DevInfo info;
	ASSERT_EQ(COSAPI_GetDeviceInfo(&bed.context, &bed.cosContext, COSAPI_DEVINFO_FIRMWAREVERSION,
				       &info),
		  COS_OK);
	EXPECT_STREQ(info.firmwareVersion, "HL-3.2");
	ASSERT_EQ(COSAPI_FPModule_ToLoader(&bed.context, &bed.cosContext, 0, 0), COS_OK);
	// The erase is answered 65 81, which the module reports as COS_DEV_STORAGE_ERROR.
	EXPECT_EQ(COSAPI_FPModule_ClearCOS(&bed.context, &bed.cosContext), COS_DEV_STORAGE_ERROR);
	ASSERT_EQ(apdus.size(), 3u);
	// Class 80 APDUs with P1 P2 zero. The version query has Lc 00; the loader switch has Lc 04 and
	// four data bytes.
	EXPECT_EQ(apdus[0], hex("80FB0000 00"));
	EXPECT_EQ(apdus[1], hex("80FE0000 04 4B52564E"));
	EXPECT_EQ(apdus[2], hex("801A0000 00"));

	/* Raw commands: a module frame gets its CRC-16/KERMIT over the body
	 * (B7: C1 34), a lock packet its sum (00 B8), a raw stream nothing. */
	const Bytes frame = hex("EF01FFFF 00 00 0001 B7");
	const struct {
		_COSAPI_CMDSET_TYPE type;
		Bytes sent;
	} raws[] = {
		{ COSAPI_CMDSET_BINARY, cat(frame, { 0xC1, 0x34 }) },
		{ COSAPI_CMDSET_RAW, frame },
		{ COSAPI_CMDSET_LOCKPACKET, cat(frame, { 0x00, 0xB8 }) },
	};
	Bytes out(64);
	// The result is ignored here; only what reached the HID simulator is compared.
	for (const auto &raw : raws) {
		SCOPED_TRACE(raw.type);
		// Reset before each call, because the call overwrites it with the reply length.
		size_t length = out.size();
		(void)COSAPI_SendCommandEx(&bed.context, &bed.cosContext, raw.type, frame.data(),
					   frame.size(), out.data(), &length);
		EXPECT_EQ(apdus.back(), raw.sent);
	}
	/* A ready APDU is no set the HID framing carries: nothing is sent. */
	const size_t sent = apdus.size();
	size_t length = out.size();
	// A plain SendCommand reports COS_CMDSET_NOT_SUPPORT, while the explicit APDU set reports
	// COS_NOT_SUPPORTED.
	EXPECT_EQ(COSAPI_SendCommand(&bed.context, &bed.cosContext, frame.data(), frame.size(),
				     out.data(), &length),
		  COS_CMDSET_NOT_SUPPORT);
	EXPECT_EQ(COSAPI_SendCommandEx(&bed.context, &bed.cosContext, COSAPI_CMDSET_APDU,
				       frame.data(), frame.size(), out.data(), &length),
		  COS_NOT_SUPPORTED);
	EXPECT_EQ(apdus.size(), sent);
	// The HID simulator found no protocol violations in anything sent over the whole test.
	EXPECT_EQ(hid.violations(), 0u);
}

} /* namespace */
