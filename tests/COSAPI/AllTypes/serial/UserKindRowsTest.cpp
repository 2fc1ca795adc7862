/* The rows of the group whose device kinds have no built-in transport: the
 * application registers one, here a user device kind of the test's own in
 * front of a simulated device. Each row connects through COSAPI_Connect
 * and runs the operation of its Core; the retired type is opened, then
 * refused. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/Facade/sim/SimDeviceKind.h"
#include "COSAPI/FingerprintAPI/MOHRoad.h"
#include "SerialGroupBeds.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSimEndpoint.h"
#include "sim/skf/SkfApduServer.h"
#include "sim/skf/SkfKeyModel.h"
#include "sim/spikey/EndpointDeviceKind.h"
#include "sim/spikey/SpiKeySim.h"
#include "sim/taveno/TavenoSimDevice.h"
#include "support/FakeClock.h"

namespace {

using alltypes::TypeRow;
using cosapi::sim::FpDeviceModel;
using cosapi::sim::FpModuleSim;
using Bytes = std::vector<uint8_t>;

// Reads the serial number with no device context and returns its first length bytes, capped at the
// field's size, so a longer length yields the whole field; bytes the device left unwritten read as
// zero because of the memset.
Bytes serialNumber(_COSAPIContext *connection, size_t length)
{
	_COSAPI_DevInfo info;
	std::memset(&info, 0, sizeof(info));
	// EXPECT rather than ASSERT, since the function must return a value; on failure the caller
	// still gets the zeroed bytes and its own comparison fails too.
	EXPECT_EQ(COSAPI_GetDeviceInfo(connection, nullptr, COSAPI_DEVINFO_SERIALNUMBER, &info),
		  COS_OK);
	return Bytes(info.pbSerialNumber,
		     info.pbSerialNumber + std::min(length, sizeof(info.pbSerialNumber)));
}

// The retired type is refused with COS_NOT_SUPPORTED only after the registered kind was reached
// once, and it must leave no path open.
void retiredIsOpenedThenRefused(const TypeRow &row)
{
	facade_test::SimDeviceKind kind(static_cast<uint32_t>(row.devType));
	ASSERT_EQ(kind.registered(), DEVIO_OK);
	// The path is built from the row's type, so each row offers a name of its own.
	const std::string path = "retired-" + std::to_string(row.costype);
	kind.setPaths({ path });
	const _COSAPI_ENUM_ELEMENT e = serialrows::element(row.costype, path);
	_COSAPIContext *connection = nullptr;
	EXPECT_EQ(COSAPI_Connect(&e, nullptr, &connection), COS_NOT_SUPPORTED);
	EXPECT_EQ(connection, nullptr);
	// One connect on the kind shows the open happened before the refusal; an empty openPaths shows
	// it was closed again.
	EXPECT_EQ(kind.connects(), 1u);
	EXPECT_TRUE(kind.openPaths().empty());
}

/* The module's end of the registered kind's entry points. */
class ModuleEndpoint : public cosapi::sim::FpSimEndpoint
{
public:
	// Holds a reference, so the simulator must outlive the endpoint.
	explicit ModuleEndpoint(FpModuleSim &sim) : sim_(sim) {}
	DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
			    uint8_t *out, size_t *outLength) override
	{
		// Forwards the kind's command to the simulator unchanged.
		return sim_.sendCmd(ctx, in, inLength, out, outLength);
	}

private:
	FpModuleSim &sim_;
};

/* A match-on-host module whose link is the registered kind. */
void hostModuleSerialNumber(const TypeRow &row)
{
	cosapi::test::FakeClock clock;
	mohtest::HostRoot root;
	FpModuleSim sim(FpModuleSim::Link::Usb);
	FpDeviceModel model(sim);
	const FpDeviceModel::Identity identity = devapitest::channelModule();
	model.setIdentity(identity);
	/* Sensor-only modules prove themselves with their SM2 key at connect. */
	model.setSignDigests(true);
	// The settings come from the model, and the module's public key is copied in so the host can
	// check the signed digests at connect; they must be installed before connecting and are
	// restored at the end.
	FPModuleDevSettings settings = devapitest::settingsFor(model);
	const Bytes &pub = model.keyPair().publicKey();
	std::copy(pub.begin(), pub.end(), settings.moduleAuthPublicKey.begin());
	FPModuleDevSettings::install(settings);
	{
		// The endpoint and kind live in this block, so both are gone before the defaults are
		// restored and the protocol errors are checked.
		ModuleEndpoint endpoint(sim);
		cosapi::sim::EndpointDeviceKind kind(static_cast<uint32_t>(row.devType),
						     "module-" + std::to_string(row.costype),
						     endpoint);
		EXPECT_EQ(kind.status(), DEVIO_OK);
		// EXPECT plus if rather than ASSERT, because an ASSERT would return early and leave the
		// installed settings in place for later tests.
		if (kind.status() == DEVIO_OK)
			serialrows::onConnection(
			    row.costype, kind.path(), nullptr, [&](_COSAPIContext *connection) {
				    EXPECT_EQ(serialNumber(connection, identity.serial.size()),
					      identity.serial);
			    });
		// After disconnect, no open may remain on the kind.
		EXPECT_EQ(kind.openCount(), 0u);
	}
	FPModuleDevSettings::restoreDefaults();
	EXPECT_TRUE(sim.protocolErrors().empty());
}

/* The Taveno device passes an APDU through and hands back the device's
 * answer whole. */
void tavenoPassThrough(const TypeRow &row)
{
	cosapi::test::FakeClock clock;
	cosapi::sim::TavenoSimDevice device(static_cast<uint32_t>(row.devType), "taveno-row");
	ASSERT_EQ(device.registered(), DEVIO_OK);
	const Bytes answer = { 0x3C, 0x91, 0x07, 0x90, 0x00 };
	// Every request gets the same fixed answer, whatever it holds, so the reply can be checked
	// byte for byte.
	device.setFrontEnd([&answer](const cosapi::sim::TavenoRequest &) {
		cosapi::sim::TavenoSimDevice::Answer a;
		a.body = answer;
		return a;
	});
	const Bytes command = { 0x00, 0x84, 0x00, 0x00, 0x03 };
	serialrows::onConnection(
	    row.costype, device.path(), nullptr, [&](_COSAPIContext *connection) {
		    Bytes out(16);
		    size_t length = out.size();
		    ASSERT_EQ(COSAPI_SendCommand(connection, nullptr, command.data(),
						 command.size(), out.data(), &length),
			      COS_OK);
		    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(length)), answer);
	    });
	const auto requests = device.requests();
	// Exactly one request with the command's bytes shows the APDU reached the device as it was
	// sent.
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_EQ(requests[0].body, command);
	EXPECT_EQ(device.malformedWrites(), 0u);
}

/* The SPI key reports the serial number its key holds. */
void spiKeySerialNumber(const TypeRow &row)
{
	cosapi::test::FakeClock clock;
	cosapi::sim::SkfKeyModel model;
	cosapi::sim::SkfApduServer server(model);
	// Each APDU on the SPI link is handed to the server, which answers from the key model.
	cosapi::sim::SpiKeySim spi([&server](const cosapi::sim::SkfApduServer::Bytes &apdu) {
		return server.handle(apdu);
	});
	cosapi::sim::EndpointDeviceKind kind(static_cast<uint32_t>(row.devType), "spikey-row", spi);
	ASSERT_EQ(kind.status(), DEVIO_OK);
	// The expected serial is read from the key model's settings, and only that many bytes of the
	// answer are compared.
	const Bytes &serial = model.settings().serial;
	serialrows::onConnection(row.costype, kind.path(), nullptr,
				 [&](_COSAPIContext *connection) {
					 EXPECT_EQ(serialNumber(connection, serial.size()), serial);
				 });
	EXPECT_EQ(spi.violations(), 0u);
}

class UserKindRows : public testing::TestWithParam<TypeRow>
{
};

TEST_P(UserKindRows, ConnectAndRunTheCoresOperation)
{
	const TypeRow &row = GetParam();
	// Dispatches on the type: 129 and 130 share one runner, and any other user-kind row fails by
	// name.
	switch (row.costype) {
	case 10: retiredIsOpenedThenRefused(row); break;
	case 129:
	case 130: hostModuleSerialNumber(row); break;
	case 188: tavenoPassThrough(row); break;
	case 210: spiKeySerialNumber(row); break;
	default: ADD_FAILURE() << "no runner for device type " << row.costype; break;
	}
}

// Runs every group row whose bed is UserKind, each named type_ and its device type.
INSTANTIATE_TEST_SUITE_P(AllTypes, UserKindRows,
			 testing::ValuesIn(serialrows::rowsOn({ serialrows::Bed::UserKind })),
			 serialrows::RowName());

} /* namespace */
