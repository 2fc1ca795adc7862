/* The serial lock modules connected as the driver connects them: through
 * COSAPI_Connect on a pseudo-terminal whose far end is the simulated lock
 * module, with the real serial transport under the factory's bundle. Time
 * is virtual. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/loader/LoaderTestSupport.h"
#include "sim/lockmodule/LockModuleSim.h"
#include "sim/lockmodule/LockSerialPump.h"
#include "sim/serial/LineClock.h"
#include "sim/serial/PtyDevice.h"

namespace {

using namespace loadertest;
using cosapi::sim::LockModuleSim;

TEST(LockModulesOverPty, ConnectSwitchAndDisconnect)
{
	for (_COSAPI_COSTYPE costype : { 159, 212 }) {
		SCOPED_TRACE(costype);
		cosapi::sim::LineClock clock;
		cosapi::sim::PtyDevice pty;
		LockModuleSim sim;
		cosapi::sim::LockSerialPump pump(sim, pty, &clock);

		_cosDeviceContext context;
		std::memset(&context, 0, sizeof(context));
		context.serial = { 57600, 0, 3, 0, 0 };
		context.hasTimeout = 1;
		context.timeout = 200;
		_COSAPI_ENUM_ELEMENT element;
		std::memset(&element, 0, sizeof(element));
		element.costype = costype;
		std::snprintf(element.path, sizeof(element.path), "%s", pty.path().c_str());
		_COSAPIContext *connection = nullptr;
		ASSERT_EQ(COSAPI_Connect(&element, &context, &connection), COS_OK);

		ASSERT_EQ(COSAPI_FPModule_ToLoader(connection, &context, 0, 0), COS_OK);
		const auto requests = sim.requests();
		ASSERT_EQ(requests.size(), 1u);
		EXPECT_EQ(requests[0].content[0], 0xFE);
		EXPECT_TRUE(requests[0].checkOk);

		/* The line stays quiet: the switch fails with the time-out. */
		sim.queueSilence();
		EXPECT_EQ(COSAPI_FPModule_ToLoader(connection, &context, 0, 0), COS_DEV_TIMEOUT);
		EXPECT_EQ(COSAPI_DisConnect(connection, &context), COS_OK);
	}
}

} /* namespace */
