/* The module self-test API on every module transport: the SM4 mode byte,
 * the SM2 test output by the output rule, the device-validity check and its
 * feature gate, the object checks, the armed channel, and the serial
 * module's retries and private 300 ms context. */
#include "ModuleRigs.h"

#include <cstring>

namespace moduleapitest {
namespace {

// Key and IV that arm() gives to both the module and the adapter in the encrypted-channel test.
const Bytes kKey = { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
		     0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF };
const Bytes kIv = { 0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78,
		    0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0 };

class SelfTest : public ModuleTest
{
};

struct Sm4Case {
	unsigned char mode;
	unsigned char sent;
};

TEST_P(SelfTest, Sm4SendsTheModeByteAndMapsTheStatus)
{
	auto api = rig->testAPI();
	// Mode 0 goes out as 0x02. Every other mode tried (1, 0xFF, 0xFE) goes out as 0x01.
	for (const Sm4Case c : { Sm4Case{ 0, 0x02 }, Sm4Case{ 1, 0x01 }, Sm4Case{ 0xFF, 0x01 },
				 Sm4Case{ 0xFE, 0x01 } }) {
		const size_t m = rig->mark();
		EXPECT_EQ(api->testSM4(handle(), nullptr, c.mode), COS_OK);
		const auto sent = rig->requestsSince(m);
		ASSERT_EQ(sent.size(), 1u);
		EXPECT_EQ(sent[0].body, (Bytes{ 0xFE, c.sent })) << int(c.mode);
		// The channel is not armed in this test, so requests travel in the clear.
		EXPECT_FALSE(sent[0].encrypted);
	}
	/* A test the module fails comes back as its mapped status. */
	sim().script(0xFE, { FpReply::withStatus(0xD2) });
	// Module status 0xD2 maps to COS_DEV_FP_COMMON_ERROR.
	EXPECT_EQ(api->testSM4(handle(), nullptr, 1), COS_DEV_FP_COMMON_ERROR);
}

TEST_P(SelfTest, Sm2HandsBackTheModuleOutputByTheOutputRule)
{
	auto api = rig->testAPI();
	const Bytes output = { 0x30, 0x44, 0x02, 0x20, 0xA1, 0xB2, 0xC3 };
	sim().setDefaultReply(FpReply::ok(output));

	size_t length = 0;
	const size_t m = rig->mark();
	// A null buffer asks only for the length, but the command is still sent to the module to learn
	// it.
	ASSERT_EQ(api->testSM2(handle(), nullptr, nullptr, &length), COS_OK);
	EXPECT_EQ(length, output.size());
	const auto sent = rig->requestsSince(m);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].body, (Bytes{ 0xFE, 0x00 }));

	Bytes buffer(output.size() - 1, 0xEE);
	length = buffer.size();
	// One byte too small: the call fails, and length stays at the caller's 6 rather than becoming
	// the 7 needed. The buffer keeps its filler.
	EXPECT_EQ(api->testSM2(handle(), nullptr, buffer.data(), &length), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, output.size() - 1);
	EXPECT_EQ(buffer, Bytes(output.size() - 1, 0xEE));

	buffer.assign(16, 0xEE);
	length = buffer.size();
	// With room to spare, length is cut to the 7 bytes written, and the bytes beyond stay as
	// filler.
	ASSERT_EQ(api->testSM2(handle(), nullptr, buffer.data(), &length), COS_OK);
	ASSERT_EQ(length, output.size());
	EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 7), output);
}

TEST_P(SelfTest, Sm2WritesNothingWhenTheModuleRefuses)
{
	auto api = rig->testAPI();
	sim().script(0xFE, { FpReply::withStatus(0xFC, { 1, 2, 3 }) });
	Bytes buffer(8, 0xEE);
	size_t length = buffer.size();
	// A refusing status (0xFC) that still carries data leaves both the caller's length and buffer
	// untouched.
	EXPECT_EQ(api->testSM2(handle(), nullptr, buffer.data(), &length), COS_COMMAND_INVALID);
	EXPECT_EQ(length, 8u);
	EXPECT_EQ(buffer, Bytes(8, 0xEE));
}

TEST_P(SelfTest, Sm2WithoutLengthIsRefusedBeforeAnythingIsSent)
{
	auto api = rig->testAPI();
	unsigned char buffer[8];
	EXPECT_EQ(api->testSM2(handle(), nullptr, buffer, nullptr), COS_ARGUMENTBAD);
	// A mark of 0 means the module never saw a request.
	EXPECT_EQ(rig->mark(), 0u);
}

TEST_P(SelfTest, WithoutAdapterEveryOperationIsRefused)
{
	auto api = rig->testAPI(false);
	size_t length = 8;
	EXPECT_EQ(api->testSM4(handle(), nullptr, 1), COS_BASEAPI_INVALID);
	// Even with no buffer and no length, the missing adapter is reported instead of
	// COS_ARGUMENTBAD, so the adapter is checked before the arguments.
	EXPECT_EQ(api->testSM2(handle(), nullptr, nullptr, nullptr), COS_BASEAPI_INVALID);
	EXPECT_EQ(api->testSM2(handle(), nullptr, nullptr, &length), COS_BASEAPI_INVALID);
	EXPECT_EQ(api->checkDeviceValid(handle(), nullptr), COS_BASEAPI_INVALID);
	EXPECT_EQ(rig->mark(), 0u);
	/* What the interface leaves to others stays unsupported. */
	uint32_t usage = 0;
	EXPECT_EQ(rig->testAPI()->getQuantumKeyUsage(handle(), nullptr, 0, &usage),
		  COS_NOT_SUPPORTED);
}

TEST_P(SelfTest, DeviceCheckFollowsTheFeatureGate)
{
	auto api = rig->testAPI();
	// Halbo ignores the feature record and asks the module every time; the other transports ask
	// only when the flag is set.
	const bool gated = GetParam() != Transport::Halbo;
	COSFeature_FPModule feature;

	/* No record attached, then a record with the flag clear. */
	for (COSFeature_FPModule *attached : { static_cast<COSFeature_FPModule *>(nullptr), &feature }) {
		rig->attachFeature(attached);
		const size_t m = rig->mark();
		// Only Halbo sends a request here, so only it is scripted, to return 0xFA
		// (COS_DEV_STATE_INVALID).
		if (!gated)
			sim().script(0x08, { FpReply::withStatus(0xFA) });
		const COSRet ret = api->checkDeviceValid(handle(), nullptr);
		const auto sent = rig->requestsSince(m);
		if (gated) {
			EXPECT_EQ(ret, COS_OK);
			EXPECT_TRUE(sent.empty());
		} else {
			EXPECT_EQ(ret, COS_DEV_STATE_INVALID);
			ASSERT_EQ(sent.size(), 1u);
			EXPECT_EQ(sent[0].body, Bytes{ 0x08 });
		}
	}

	/* The flag set: the module is asked and its status counts. */
	feature.supportDeviceCheck = true;
	// With the flag set, every transport asks. The scripted replies make the first check fail and
	// the second pass.
	sim().script(0x08, { FpReply::withStatus(0xFA), FpReply::ok() });
	const size_t m = rig->mark();
	EXPECT_EQ(api->checkDeviceValid(handle(), nullptr), COS_DEV_STATE_INVALID);
	EXPECT_EQ(api->checkDeviceValid(handle(), nullptr), COS_OK);
	const auto sent = rig->requestsSince(m);
	ASSERT_EQ(sent.size(), 2u);
	EXPECT_EQ(sent[1].body, Bytes{ 0x08 });
}

TEST_P(SelfTest, ArmedChannelCarriesTheTestsEncrypted)
{
	COSFeature_FPModule feature;
	// The flag makes checkDeviceValid send a request on every transport, so each rig sends three
	// requests.
	feature.supportDeviceCheck = true;
	rig->attachFeature(&feature);
	rig->arm(kKey, kIv);
	auto api = rig->testAPI();
	sim().setDefaultReply(FpReply::ok({ 0x5A, 0xA5 }));

	const size_t m = rig->mark();
	ASSERT_EQ(api->testSM4(handle(), nullptr, 0), COS_OK);
	unsigned char out[4];
	size_t length = sizeof(out);
	ASSERT_EQ(api->testSM2(handle(), nullptr, out, &length), COS_OK);
	EXPECT_EQ(Bytes(out, out + length), (Bytes{ 0x5A, 0xA5 }));
	ASSERT_EQ(api->checkDeviceValid(handle(), nullptr), COS_OK);

	const auto sent = rig->requestsSince(m);
	ASSERT_EQ(sent.size(), 3u);
	for (const FpRequest &r : sent) {
		EXPECT_TRUE(r.encrypted);
		EXPECT_TRUE(r.crcOk);
	}
	// The mode byte is the same 0x02 as in the clear; the simulator records the decrypted body.
	EXPECT_EQ(sent[0].body, (Bytes{ 0xFE, 0x02 }));
	EXPECT_TRUE(sim().protocolErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(Transports, SelfTest,
			 ::testing::Values(Transport::Wbf, Transport::Hid, Transport::Halbo,
					   Transport::Serial),
			 paramName);

/* --- the serial module's exchange --- */

class SerialSelfTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_NE(rig.handle(), nullptr);
		std::memset(&context, 0, sizeof(context));
		// A time-out of 1,234 ms, distinct from the check's 300 ms, so the transfers show whose
		// time-out was used.
		context.hasTimeout = 1;
		context.timeout = 1234;
		feature.supportDeviceCheck = true;
		rig.attachFeature(&feature);
	}

	cosapi::test::FakeClock clock;
	SerialRig rig;
	COSFeature_FPModule feature;
	_cosDeviceContext context;
	// Built after rig, which is declared earlier, so the adapter it points to already exists.
	std::unique_ptr<TestAPI> api = rig.testAPI(true);
};

TEST_F(SerialSelfTest, DeviceCheckWaitsThreeHundredMillisecondsPerAttempt)
{
	/* A silent module, then an answer: each attempt has the private time-out. */
	rig.sim().script(0x08, { FpReply::silence(), FpReply::ok() });
	const size_t before = rig.sim().transfers().size();
	ASSERT_EQ(api->checkDeviceValid(rig.handle(), &context), COS_OK);

	const auto transfers = rig.sim().transfers();
	ASSERT_GT(transfers.size(), before + 2);
	for (size_t i = before; i < transfers.size(); ++i) {
		EXPECT_TRUE(transfers[i].hasTimeout) << i;
		EXPECT_EQ(transfers[i].timeoutMs, 300u) << i;
	}
	// One silent attempt and one repeat.
	EXPECT_EQ(rig.requestsSince(0).size(), 2u);
	/* The caller's context is the caller's. */
	EXPECT_EQ(context.hasTimeout, 1);
	// The check works on its own context; the caller's time-out fields are unchanged after the
	// call.
	EXPECT_EQ(context.timeout, 1234u);

	/* A caller's context without a time-out still gets the check's own. */
	rig.sim().script(0x08, { FpReply::ok() });
	_cosDeviceContext untimed;
	std::memset(&untimed, 0, sizeof(untimed));
	const size_t u = rig.sim().transfers().size();
	ASSERT_EQ(api->checkDeviceValid(rig.handle(), &untimed), COS_OK);
	const auto untimedTransfers = rig.sim().transfers();
	ASSERT_GT(untimedTransfers.size(), u);
	for (size_t i = u; i < untimedTransfers.size(); ++i) {
		EXPECT_TRUE(untimedTransfers[i].hasTimeout) << i;
		EXPECT_EQ(untimedTransfers[i].timeoutMs, 300u) << i;
	}
	EXPECT_EQ(untimed.hasTimeout, 0);

	/* The other tests keep the caller's time-out. */
	const size_t m = rig.sim().transfers().size();
	ASSERT_EQ(api->testSM4(rig.handle(), &context, 1), COS_OK);
	const auto after = rig.sim().transfers();
	ASSERT_GT(after.size(), m);
	// The last transfer of the SM4 test uses the caller's 1,234 ms.
	EXPECT_EQ(after.back().timeoutMs, 1234u);
}

TEST_F(SerialSelfTest, ExchangesAreRepeatedAfterCrcErrorsAndTimeOuts)
{
	// Status 0xFF and silence are each answered by repeating the same exchange; the fourth attempt
	// succeeds.
	rig.sim().script(0xFE, { FpReply::withStatus(0xFF), FpReply::silence(),
				 FpReply::withStatus(0xFF), FpReply::ok({ 0x42 }) });
	unsigned char out[4];
	size_t length = sizeof(out);
	ASSERT_EQ(api->testSM2(rig.handle(), &context, out, &length), COS_OK);
	EXPECT_EQ(Bytes(out, out + length), Bytes{ 0x42 });
	const auto sent = rig.requestsSince(0);
	EXPECT_EQ(sent.size(), 4u);
	for (const FpRequest &r : sent)
		EXPECT_EQ(r.body, (Bytes{ 0xFE, 0x00 }));
}

TEST_F(SerialSelfTest, AModuleThatKeepsReportingCrcErrorsIsGivenUp)
{
	rig.sim().setDefaultReply(FpReply::withStatus(0xFF));
	// Status 0xFF on every reply ends in COS_COMMAND_CRC_ERROR.
	EXPECT_EQ(api->testSM4(rig.handle(), &context, 1), COS_COMMAND_CRC_ERROR);
	/* The first exchange and ten repeats. */
	EXPECT_EQ(rig.requestsSince(0).size(), 11u);
}

} /* namespace */
} /* namespace moduleapitest */
