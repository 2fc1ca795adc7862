/* The SKF keys on the serial module transport, through COSAPI_Connect to a
 * simulated key on a pseudo-terminal: every catalogue row of the serial
 * keys carries the whole key scenario. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "COSAPI/COSAPI.h"
#include "COSAPI/SKF/SkfKeyScenario.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSerialPump.h"
#include "sim/serial/LineClock.h"
#include "sim/serial/PtyDevice.h"
#include "sim/skf/SkfApduServer.h"
#include "sim/skf/SkfModuleFrontEnd.h"

namespace {

using cosapi::sim::FpModuleSim;
using cosapi::sim::SkfApduServer;
using cosapi::sim::SkfKeyModel;
using cosapi::sim::SkfModuleFrontEnd;

// Builds the element COSAPI_Connect takes: it is zeroed first, then given the device type and the
// pseudo-terminal path, and snprintf cuts a path too long for the field.
_COSAPI_ENUM_ELEMENT element(_COSAPI_COSTYPE costype, const std::string &path)
{
	_COSAPI_ENUM_ELEMENT e;
	std::memset(&e, 0, sizeof(e));
	e.costype = costype;
	std::snprintf(e.path, sizeof(e.path), "%s", path.c_str());
	return e;
}

class SkfKeySerial : public ::testing::TestWithParam<_COSAPI_COSTYPE>
{
};

TEST_P(SkfKeySerial, CarriesTheKeyScenario)
{
	cosapi::sim::LineClock clock;
	cosapi::sim::PtyDevice pty;
	FpModuleSim sim(FpModuleSim::Link::Serial);
	SkfKeyModel model;
	// The model, server and front end refer to one another, so they are declared in this order and
	// torn down in reverse.
	SkfApduServer server(model);
	SkfModuleFrontEnd frontEnd(sim, server);
	{
		// The pump lives only in the inner block, so it and the connection are gone before the
		// simulator's protocol errors are checked.
		cosapi::sim::FpSerialPump pump(sim, pty, &clock);
		_cosDeviceContext context;
		std::memset(&context, 0, sizeof(context));
		context.serial = { 115200, 0, 3, 0, 0 };
		context.hasTimeout = 1;
		context.timeout = 1000;
		const _COSAPI_ENUM_ELEMENT e = element(GetParam(), pty.path());
		_COSAPIContext *connection = nullptr;
		ASSERT_EQ(COSAPI_Connect(&e, &context, &connection), COS_OK);
		// The same context is handed to every scenario call, and the default flags expect firmware
		// text, device information and a fingerprint API.
		skftest::runKeyScenario(connection, &context, model);
		EXPECT_EQ(COSAPI_DisConnect(connection, &context), COS_OK);
	}
	EXPECT_TRUE(sim.protocolErrors().empty());
}

// Each device type runs the whole test on its own fresh pseudo-terminal and simulator.
INSTANTIATE_TEST_SUITE_P(Rows, SkfKeySerial, ::testing::Values(195, 219));

} /* namespace */
