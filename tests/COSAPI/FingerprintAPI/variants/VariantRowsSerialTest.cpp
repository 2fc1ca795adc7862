/* The catalogue rows of the serial match-on-chip variants connect through
 * COSAPI_Connect to a simulated module on a pseudo-terminal; 216 wakes the
 * module with the low-power prefix before every frame, 214 does not. A
 * background-polling serial module enrols through COSAPI_* there, and is
 * aborted and started again. */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "FingerprintAPI/MOCRoad.h"
#include "FingerprintAPI/variants/DataModuleFixture.h"
#include "FingerprintAPI/variants/VariantShapes.h"
#include "FingerprintAPI/ModuleBeds.h"
#include "sim/fpmodule/FpSerialPump.h"
#include "sim/serial/LineClock.h"
#include "sim/serial/PtyDevice.h"

namespace {

using namespace devapitest;
using namespace moctest;
using namespace varianttest;

/* Polls the enrolment state until it ends. Waits on the worker's answer
 * alone; a hang is CTest's to catch. */
COSRet finalEnrolState(_COSAPIContext *connection, _cosDeviceContext &context,
		       _COSAPI_FPRecord &record)
{
	std::memset(&record, 0, sizeof(record));
	COSRet ret = COS_DEV_WAITING;
	while (pollAgain(ret)) {
		ret = COSAPI_GetEnrollFPState(connection, &context, &record);
		std::this_thread::yield();
	}
	return ret;
}

struct Row {
	_COSAPI_COSTYPE costype;
	const Shape &shape;
	bool wakePrefix;
};

TEST(VariantRows, SerialRowsConnect)
{
	fpbeds::SerialModuleBed module;
	cosapi::sim::PtyDevice &pty = module.pty;
	FpModuleSim &sim = module.sim;
	{
		cosapi::sim::FpSerialPump pump(module.sim, module.pty, &module.clock);
		_cosDeviceContext context = fpbeds::serialContext();
		for (const Row &row : { Row{ 211, kSerialMOCDataAdv, false },
					Row{ 214, kSerialMOCAdv, false },
					Row{ 216, kSerialMOCAdv, true } }) {
			SCOPED_TRACE(testing::Message() << "device type " << row.costype);
			const size_t before = sim.requests().size();
			const _COSAPI_ENUM_ELEMENT e = element(row.costype, pty.path());
			_COSAPIContext *connection = nullptr;
			ASSERT_EQ(COSAPI_Connect(&e, &context, &connection), kOK);
			expectShape(connection, row.shape);
			const auto requests = sim.requests();
			ASSERT_GT(requests.size(), before);
			for (size_t i = before; i < requests.size(); ++i)
				EXPECT_EQ(requests[i].wakePrefix, row.wakePrefix) << i;
			EXPECT_EQ(COSAPI_DisConnect(connection, &context), kOK);
		}
	}
	EXPECT_TRUE(sim.protocolErrors().empty());
}

/* The enrolment start goes out after a 500 ms pause; the state answers
 * come to a worker. */
TEST(VariantRoad, SerialPollingModuleEnrols)
{
	fpbeds::SerialModuleBed module;
	cosapi::sim::LineClock &clock = module.clock;
	cosapi::sim::PtyDevice &pty = module.pty;
	FpModuleSim &sim = module.sim;
	FpFingerModel &fingers = module.fingers;
	{
		cosapi::sim::FpSerialPump pump(module.sim, module.pty, &module.clock);
		_cosDeviceContext context = fpbeds::serialContext();
		const _COSAPI_ENUM_ELEMENT e = element(214, pty.path());
		_COSAPIContext *connection = nullptr;
		ASSERT_EQ(COSAPI_Connect(&e, &context, &connection), kOK);

		fingers.touch({ Touch::good(2), Touch::good(2) });
		const size_t sleepsBefore = clock.sleeps().size();
		const _COSAPI_EnrollFPMessage enrol = enrolMessage(4, 2);
		ASSERT_EQ(COSAPI_EnrollFP(connection, &context, &enrol), kOK);
		const auto sleeps = clock.sleeps();
		ASSERT_GT(sleeps.size(), sleepsBefore);
		EXPECT_EQ(sleeps[sleepsBefore], 500000u);
		EXPECT_EQ(varianttest::requestsOf(sim, 0x31).size(), 1u);

		_COSAPI_FPRecord record;
		EXPECT_EQ(finalEnrolState(connection, context, record), kOK);
		EXPECT_EQ(record.index, 4u);
		EXPECT_EQ(fingers.slotFinger(4), 2);
		EXPECT_EQ(COSAPI_DisConnect(connection, &context), kOK);
	}
	EXPECT_TRUE(sim.protocolErrors().empty());
}

/* The driver aborts, then starts again at once. A module that goes on
 * answering "waiting" after the abort must not keep the worker asking, nor
 * the new start waiting for it. */
TEST(VariantRoad, SerialPollingWorkerAsksNoMoreAfterAnAbort)
{
	fpbeds::SerialModuleBed module;
	cosapi::sim::PtyDevice &pty = module.pty;
	FpModuleSim &sim = module.sim;
	FpFingerModel &fingers = module.fingers;
	/* Enough that a worker which keeps asking is plain to see. */
	fingers.answerWaitingAfterAbort(200);
	{
		cosapi::sim::FpSerialPump pump(module.sim, module.pty, &module.clock);
		_cosDeviceContext context = fpbeds::serialContext();
		const _COSAPI_ENUM_ELEMENT e = element(214, pty.path());
		_COSAPIContext *connection = nullptr;
		ASSERT_EQ(COSAPI_Connect(&e, &context, &connection), kOK);

		const _COSAPI_EnrollFPMessage first = enrolMessage(4, 1);
		ASSERT_EQ(COSAPI_EnrollFP(connection, &context, &first), kOK);
		/* The module answers each query at once: the worker is asking. */
		const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (requestsOf(sim, 0xF1).size() < 3 && std::chrono::steady_clock::now() < until)
			std::this_thread::yield();
		ASSERT_GE(requestsOf(sim, 0xF1).size(), 3u);

		ASSERT_EQ(COSAPI_AbortFP(connection, &context), kOK);
		const _COSAPI_EnrollFPMessage second = enrolMessage(5, 1);
		ASSERT_EQ(COSAPI_EnrollFP(connection, &context, &second), kOK);

		/* At most the query that was on its way when the abort went out. */
		const auto requests = sim.requests();
		size_t abortAt = requests.size(), restartAt = requests.size();
		for (size_t i = 0; i < requests.size(); ++i) {
			if (requests[i].command == 0xF2 && abortAt == requests.size())
				abortAt = i;
			if (requests[i].command == 0x31)
				restartAt = i;
		}
		ASSERT_LT(abortAt, restartAt);
		size_t asked = 0;
		for (size_t i = abortAt; i < restartAt; ++i)
			asked += requests[i].command == 0xF1;
		EXPECT_LE(asked, 1u);

		/* The new run is the module's to answer. */
		fingers.touch({ Touch::good(6) });
		_COSAPI_FPRecord record;
		EXPECT_EQ(finalEnrolState(connection, context, record), kOK);
		EXPECT_EQ(record.index, 5u);
		EXPECT_EQ(fingers.slotFinger(5), 6);
		EXPECT_FALSE(fingers.slotFinger(4).has_value());
		EXPECT_EQ(COSAPI_DisConnect(connection, &context), kOK);
	}
	EXPECT_TRUE(sim.protocolErrors().empty());
}

} /* namespace */
