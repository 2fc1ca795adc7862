/* The serial-port rows of the group connect through COSAPI_Connect to a
 * simulated device behind a pseudo-terminal and run the operation their
 * Core is for: a fingerprint module reports its serial number, the plain
 * serial device echoes raw bytes, a lock module switches to its loader, an
 * SKF key reports its serial number; the retired type is opened, then
 * refused. Time on the line is virtual. */
#include <gtest/gtest.h>

#include <termios.h>

#include <cstring>
#include <thread>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/FingerprintAPI/MOHRoad.h"
#include "SerialGroupBeds.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSerialPump.h"
#include "sim/lockmodule/LockModuleSim.h"
#include "sim/lockmodule/LockSerialPump.h"
#include "sim/serial/LineClock.h"
#include "sim/serial/PtyDevice.h"
#include "sim/skf/SkfApduServer.h"
#include "sim/skf/SkfKeyModel.h"
#include "sim/skf/SkfModuleFrontEnd.h"

namespace {

using alltypes::TypeRow;
using cosapi::sim::FpDeviceModel;
using cosapi::sim::FpModuleSim;
using cosapi::sim::LineClock;
using cosapi::sim::PtyDevice;
using serialrows::Bed;
using Bytes = std::vector<uint8_t>;

/* A fingerprint module behind the line, with the module settings its key
 * and blocks need installed for the scope of one row. */
struct ModuleOnLine {
	ModuleOnLine()
	{
		model.setIdentity(identity);
		FPModuleDevSettings::install(devapitest::settingsFor(model));
	}
	~ModuleOnLine() { FPModuleDevSettings::restoreDefaults(); }
	ModuleOnLine(const ModuleOnLine &) = delete;
	ModuleOnLine &operator=(const ModuleOnLine &) = delete;

	/* Connects the row at the modules' line speed and runs the operation
	 * while the module answers. */
	template<class Operation>
	void run(const TypeRow &row, Operation operation)
	{
		cosapi::sim::FpSerialPump pump(sim, pty, &clock);
		_cosDeviceContext context = serialrows::serialContext(115200, 150);
		serialrows::onConnection(
		    row.costype, pty.path(), &context,
		    [&](_COSAPIContext *connection) { operation(connection, context); });
	}

	LineClock clock;
	mohtest::HostRoot root;
	PtyDevice pty;
	FpModuleSim sim{ FpModuleSim::Link::Serial };
	FpDeviceModel model{ sim };
	const FpDeviceModel::Identity identity = devapitest::channelModule();
};

void serialNumberOfModule(const TypeRow &row)
{
	ModuleOnLine module;
	module.run(row, [&](_COSAPIContext *connection, _cosDeviceContext &context) {
		_COSAPI_DevInfo info;
		std::memset(&info, 0, sizeof(info));
		ASSERT_EQ(
		    COSAPI_GetDeviceInfo(connection, &context, COSAPI_DEVINFO_SERIALNUMBER, &info),
		    COS_OK);
		EXPECT_EQ(
		    Bytes(info.pbSerialNumber, info.pbSerialNumber + sizeof(info.pbSerialNumber)),
		    module.identity.serial);
	});
	EXPECT_TRUE(module.sim.protocolErrors().empty());
}

/* The plain-channel module passes a ready module frame through (the
 * framing adds the CRC): the firmware version query comes back as the
 * reply frame, status 00 and the text the module holds. */
void versionThroughPureModule(const TypeRow &row)
{
	ModuleOnLine module;
	module.run(row, [&](_COSAPIContext *connection, _cosDeviceContext &context) {
		const Bytes frame = { 0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0xA9 };
		Bytes out(256);
		size_t length = out.size();
		ASSERT_EQ(COSAPI_SendCommand(connection, &context, frame.data(), frame.size(),
					     out.data(), &length),
			  COS_OK);
		ASSERT_GT(length, 9u);
		EXPECT_EQ(out[8], 0x00);
		EXPECT_EQ(Bytes(out.begin() + 9, out.begin() + static_cast<long>(length)),
			  module.identity.firmwareVersion);
	});
	EXPECT_TRUE(module.sim.protocolErrors().empty());
	const auto requests = module.sim.requests();
	ASSERT_FALSE(requests.empty());
	EXPECT_TRUE(requests.back().crcOk);
	EXPECT_EQ(requests.back().command, 0xA9);
}

void echoOnPlainLine(const TypeRow &row)
{
	LineClock clock;
	PtyDevice pty;
	const Bytes command = { 0x5A, 0x01, 0xC3, 0x7E };
	/* The device sends back what it took. */
	Bytes heard;
	std::thread device([&] {
		heard = pty.read(command.size(), 10000);
		pty.write(heard);
	});
	_cosDeviceContext context = serialrows::serialContext(115200, 200);
	serialrows::onConnection(
	    row.costype, pty.path(), &context, [&](_COSAPIContext *connection) {
		    Bytes out(command.size());
		    size_t length = out.size();
		    EXPECT_EQ(COSAPI_SendCommandEx(connection, &context, 2, command.data(),
						   command.size(), out.data(), &length),
			      COS_OK);
		    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(length)), command);
	    });
	device.join();
	EXPECT_EQ(heard, command);
}

void lockModuleToLoader(const TypeRow &row)
{
	LineClock clock;
	PtyDevice pty;
	cosapi::sim::LockModuleSim sim;
	cosapi::sim::LockSerialPump pump(sim, pty, &clock);
	_cosDeviceContext context = serialrows::serialContext(57600, 200);
	serialrows::onConnection(
	    row.costype, pty.path(), &context, [&](_COSAPIContext *connection) {
		    ASSERT_EQ(COSAPI_FPModule_ToLoader(connection, &context, 0, 0), COS_OK);
		    const auto requests = sim.requests();
		    ASSERT_EQ(requests.size(), 1u);
		    EXPECT_TRUE(requests[0].checkOk);
		    /* The loader switch command. */
		    ASSERT_FALSE(requests[0].content.empty());
		    EXPECT_EQ(requests[0].content[0], 0xFE);
	    });
	EXPECT_EQ(sim.skippedBytes(), 0u);
}

void serialNumberOfSkfKey(const TypeRow &row)
{
	LineClock clock;
	PtyDevice pty;
	FpModuleSim sim(FpModuleSim::Link::Serial);
	cosapi::sim::SkfKeyModel model;
	cosapi::sim::SkfApduServer server(model);
	cosapi::sim::SkfModuleFrontEnd frontEnd(sim, server);
	{
		cosapi::sim::FpSerialPump pump(sim, pty, &clock);
		_cosDeviceContext context = serialrows::serialContext(115200, 1000);
		serialrows::onConnection(
		    row.costype, pty.path(), &context, [&](_COSAPIContext *connection) {
			    _COSAPI_DevInfo info;
			    std::memset(&info, 0, sizeof(info));
			    ASSERT_EQ(COSAPI_GetDeviceInfo(connection, &context,
							   COSAPI_DEVINFO_SERIALNUMBER, &info),
				      COS_OK);
			    const Bytes &serial = model.settings().serial;
			    ASSERT_LE(serial.size(), sizeof(info.pbSerialNumber));
			    EXPECT_EQ(
				Bytes(info.pbSerialNumber, info.pbSerialNumber + serial.size()),
				serial);
		    });
	}
	EXPECT_TRUE(sim.protocolErrors().empty());
}

void retiredIsOpenedThenRefused(const TypeRow &row)
{
	LineClock clock;
	PtyDevice pty;
	/* The line starts at another speed: the open sets the caller's. */
	struct termios line = pty.lineSettings();
	cfsetispeed(&line, B9600);
	cfsetospeed(&line, B9600);
	pty.setLineSettings(line);
	_cosDeviceContext context = serialrows::serialContext(115200, 200);
	const _COSAPI_ENUM_ELEMENT e = serialrows::element(row.costype, pty.path());
	_COSAPIContext *connection = nullptr;
	EXPECT_EQ(COSAPI_Connect(&e, &context, &connection), COS_NOT_SUPPORTED);
	EXPECT_EQ(connection, nullptr);
	EXPECT_EQ(cfgetospeed(&(line = pty.lineSettings())), static_cast<speed_t>(B115200));
}

class SerialRows : public testing::TestWithParam<TypeRow>
{
};

TEST_P(SerialRows, ConnectAndRunTheCoresOperation)
{
	const TypeRow &row = GetParam();
	switch (serialrows::bedOf(row.costype)) {
	case Bed::SerialModule: serialNumberOfModule(row); break;
	case Bed::PureModule: versionThroughPureModule(row); break;
	case Bed::PassThrough: echoOnPlainLine(row); break;
	case Bed::LockModule: lockModuleToLoader(row); break;
	case Bed::SkfSerial: serialNumberOfSkfKey(row); break;
	case Bed::Retired: retiredIsOpenedThenRefused(row); break;
	default: ADD_FAILURE() << "no runner for device type " << row.costype; break;
	}
}

INSTANTIATE_TEST_SUITE_P(AllTypes, SerialRows,
			 testing::ValuesIn(serialrows::rowsOn(
			     { Bed::SerialModule, Bed::PureModule, Bed::PassThrough,
			       Bed::LockModule, Bed::SkfSerial, Bed::Retired, Bed::None })),
			 serialrows::RowName());

} /* namespace */
