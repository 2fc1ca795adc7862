/* Channel start and arming of the serial module families: the start-up
 * order (line calibration first on match-on-host modules), the IV the
 * module hands out, the wrapped session key, the local arming of modules
 * without session keys, and refused keys. */
#include <functional>
#include <string>
#include <utility>

#include "SerialModuleFixture.h"

namespace serialdevtest {
namespace {

const Bytes kKey = hex("00112233445566778899AABBCCDDEEFF");

Bytes pattern200()
{
	Bytes p;
	for (int i = 0; i < 100; ++i) {
		p.push_back(0x55);
		p.push_back(0xAA);
	}
	return p;
}

struct StartCase {
	Family family;
	std::vector<uint8_t> commands;
	std::vector<uint64_t> timeouts;
};

class SerialStart : public SerialModule, public ::testing::WithParamInterface<StartCase>
{
};

TEST_P(SerialStart, StartsThenArmsWithWrappedKey)
{
	const StartCase &c = GetParam();
	auto api = makeFull(c.family, &adapter);
	ASSERT_EQ(init(*api), COS_OK);
	EXPECT_EQ(commandsSince(0), c.commands);
	const auto requests = sim.requests();
	for (size_t i = 0; i < c.timeouts.size(); ++i)
		EXPECT_EQ(requests[i].timeoutMs, c.timeouts[i]) << i;
	if (c.commands.front() == 0xA5) {
		EXPECT_EQ(requests[0].body, cat(hex("A5"), pattern200()));
	}

	/* IV stored, decoder handed to the adapter, channel still plain. */
	const CmdCryptParam &record = adapter.getChannelCryptParam();
	ASSERT_EQ(record.getIvLength(), model.state().iv.size());
	EXPECT_EQ(Bytes(record.getIv(), record.getIv() + record.getIvLength()), model.state().iv);
	EXPECT_EQ(record.getAlgorithm(), CMDCRYPT_ALG_SM4);
	EXPECT_EQ(record.getMode(), CMDCRYPT_MODE_CBC);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
	ASSERT_NE(adapter.getFeature(), nullptr);
	EXPECT_TRUE(adapter.getFeature()->supportCommCrypt);

	/* The key goes to the module wrapped (SM2 ciphertext of 16 bytes: 112). */
	size_t m = mark();
	ASSERT_EQ(api->setCommCryptKey(handle(), ctx(), kKey.data(), kKey.size()), COS_OK);
	ASSERT_EQ(commandsSince(m), std::vector<uint8_t>{ 0xB5 });
	EXPECT_FALSE(lastRequest().encrypted);
	EXPECT_EQ(lastRequest().body.size(), 1u + 112u);
	EXPECT_EQ(model.state().key, kKey);
	EXPECT_EQ(adapter.getActiveCryptParam(), &adapter.getChannelCryptParam());

	/* Armed: information travels encrypted, and reads back right. */
	_COSAPI_DevInfo info;
	std::memset(&info, 0, sizeof(info));
	ASSERT_EQ(api->getDeviceInfo(handle(), ctx(), 0x8000, &info), COS_OK);
	EXPECT_TRUE(lastRequest().encrypted);
	EXPECT_STREQ(reinterpret_cast<const char *>(info.firmwareVersion), "KVFP-Z7 V1.12");

	/* No key: plain again, key and IV kept. */
	ASSERT_EQ(api->setCommCryptKey(handle(), ctx(), nullptr, 0), COS_OK);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
	EXPECT_EQ(adapter.getChannelCryptParam().getKeyLength(), 16u);
	EXPECT_TRUE(sim.protocolErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(
	Families, SerialStart,
	::testing::Values(StartCase{ Family::Moc, { 0xA1, 0xB1 }, { 300, 300 } },
			  StartCase{ Family::Moh, { 0xA5, 0xA1, 0xB1 }, { 800, 1234, 1234 } },
			  StartCase{ Family::Moh80, { 0xA1, 0xB1 }, { 1234, 1234 } },
			  StartCase{ Family::MohG3, { 0xA1, 0xB1 }, { 300, 1234 } }),
	[](const ::testing::TestParamInfo<StartCase> &p) { return familyName(p.param.family); });

/* Without session keys (no initdevice yet, or a module whose features lack
 * them) MOC and MOH arm locally; MOH80 and G3 stay plain. Nothing is sent. */
TEST_F(SerialModule, KeyWithoutSessionKeySupport)
{
	model.setIdentity(legacyModule());
	for (bool started : { false, true }) {
		for (Family f : { Family::Moc, Family::Moh, Family::Moh80, Family::MohG3 }) {
			SCOPED_TRACE(std::string(familyName(f)) + (started ? " started" : " fresh"));
			BaseAPIEx_SerialFPModule fresh;
			auto api = makeFull(f, &fresh);
			if (started) {
				ASSERT_EQ(api->initdevice(handle(), ctx(),
							  reinterpret_cast<const unsigned char *>("p"), 1),
					  COS_OK);
			}
			const size_t m = mark();
			ASSERT_EQ(api->setCommCryptKey(handle(), ctx(), kKey.data(), kKey.size()), COS_OK);
			EXPECT_EQ(mark(), m);
			const bool local = f == Family::Moc || f == Family::Moh;
			EXPECT_EQ(fresh.getActiveCryptParam(),
				  local ? &fresh.getChannelCryptParam() : nullptr);
			if (local) {
				const CmdCryptParam &r = fresh.getChannelCryptParam();
				EXPECT_EQ(Bytes(r.getKey(), r.getKey() + r.getKeyLength()), kKey);
				EXPECT_EQ(r.getAlgorithm(), CMDCRYPT_ALG_SM4);
			}
		}
	}
}

TEST_F(SerialModule, RefusedKeysAndOversizedValues)
{
	DevAPI_SerialMOCFPModule api(&adapter, kSerialCosType);
	ASSERT_EQ(init(api), COS_OK);

	/* The module refuses the key: the channel stays plain. */
	sim.script(0xB5, { FpReply::withStatus(0xE2) });
	EXPECT_EQ(api.setCommCryptKey(handle(), ctx(), kKey.data(), kKey.size()),
		  COS_DEV_FP_COMMON_ERROR);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);

	/* A key of another length than the cipher's is refused before anything. */
	DevAPI_SerialMOHFPModule moh(&adapter, kSerialCosType);
	for (size_t length : { 8, 24, 129 }) {
		SCOPED_TRACE(length);
		const Bytes odd(length, 0x42);
		const size_t m = mark();
		EXPECT_EQ(api.setCommCryptKey(handle(), ctx(), odd.data(), odd.size()),
			  COS_DATA_LEN_ERROR);
		EXPECT_EQ(mark(), m);
		EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
		EXPECT_EQ(moh.setCommCryptKey(handle(), ctx(), odd.data(), odd.size()),
			  COS_DATA_LEN_ERROR);
		EXPECT_EQ(mark(), m);
		EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
	}

	/* An empty 0xB1 answer keeps the IV; one above 128 bytes is an error. */
	const Bytes iv = model.state().iv;
	sim.script(0xB1, { FpReply::ok() });
	ASSERT_EQ(init(api), COS_OK);
	const CmdCryptParam &record = adapter.getChannelCryptParam();
	EXPECT_EQ(Bytes(record.getIv(), record.getIv() + record.getIvLength()), iv);
	sim.script(0xB1, { FpReply::ok(Bytes(129, 0x01)) });
	EXPECT_EQ(init(api), COS_DATA_LEN_ERROR);
	EXPECT_EQ(Bytes(record.getIv(), record.getIv() + record.getIvLength()), iv);

	/* A refused channel start is returned. */
	sim.script(0xB1, { FpReply::withStatus(0xFC) });
	EXPECT_EQ(init(api), COS_COMMAND_INVALID);
}

/* On an armed channel every command travels as its family sends it:
 * encrypted on the active channel, in clear on the plain one. */
TEST_F(SerialModule, WhichCommandsUseTheArmedChannel)
{
	auto info = [this](uint32_t flags) { return infoCall(flags); };
	const Call format = formatCall();
	const Call sign = signCall(ascii("challenge"));
	const Call import = importCall(hex("0102"));
	const Call clear = clearCall();
	const Call speed = [&](DevAPI &api) {
		return api.switchSerialParameter(handle(), ctx(), 9600, 0, 8, 0, 1);
	};
	const Call writeSN = writeSNCall(ascii("SN-X"));
	const Call newKey = [&](DevAPI &api) {
		return api.setCommCryptKey(handle(), ctx(), kKey.data(), kKey.size());
	};
	const Call start = startCall();
	const Call loader = loaderCall();
	/* A module that resets at once: no answer is left on the line. */
	const Call loaderWritten = [&](DevAPI &api) {
		sim.script(0xFD, { FpReply::silence() });
		return api.toLoader(handle(), ctx(), 0ul, 0ul, 1);
	};
	enum : unsigned { Moc = 1, Moh = 2, Moh80 = 4, G3 = 8, All = 15 };
	struct Row {
		unsigned families;
		uint8_t command;
		Call call;
		bool encrypted;
	};
	const Row rows[] = {
		{ All, 0xA1, info(0x10), true },
		{ Moc, 0xB7, info(0x20000), true },
		{ All, 0xA7, info(0x40000), true },
		{ Moc, 0xB2, format, true },
		{ All, 0xB4, sign, true },
		{ Moc | Moh80 | G3, 0xB0, import, false },
		{ All, 0xFE, clear, true },
		{ Moc | Moh, 0xA0, speed, true },
		{ Moc | Moh, 0xA2, writeSN, false },
		{ All, 0xB5, newKey, false },
		/* A repeated start: the calibration and the identity on the
		 * channel, the channel start in clear. */
		{ Moh, 0xA5, start, true },
		{ All, 0xB1, start, false },
		{ Moc | Moh, 0xFD, loaderWritten, true },
		{ Moh80 | G3, 0xFD, loader, false },
	};
	const std::pair<Family, unsigned> families[] = {
		{ Family::Moc, Moc }, { Family::Moh, Moh }, { Family::Moh80, Moh80 },
		{ Family::MohG3, G3 }
	};
	for (const auto &family : families) {
		model.setEraseAuthorization(family.first == Family::Moh80 ? testMoh80EraseBlock()
									 : testEraseBlock());
		auto api = makeFull(family.first, &adapter);
		ASSERT_EQ(init(*api), COS_OK);
		ASSERT_EQ(api->setCommCryptKey(handle(), ctx(), kKey.data(), kKey.size()), COS_OK);
		ASSERT_EQ(adapter.getActiveCryptParam(), &adapter.getChannelCryptParam());
		for (const Row &row : rows) {
			if (!(row.families & family.second))
				continue;
			SCOPED_TRACE(std::string(familyName(family.first)) + " command " +
				     std::to_string(row.command));
			const size_t m = mark();
			EXPECT_EQ(row.call(*api), COS_OK);
			const auto requests = sim.requests();
			size_t seen = 0;
			for (size_t i = m; i < requests.size(); ++i) {
				if (requests[i].command != row.command)
					continue;
				++seen;
				EXPECT_EQ(requests[i].encrypted, row.encrypted);
			}
			EXPECT_EQ(seen, 1u);
		}
		ASSERT_EQ(api->setCommCryptKey(handle(), ctx(), nullptr, 0), COS_OK);
	}
	EXPECT_TRUE(sim.protocolErrors().empty());
}

/* The MOH line calibration never fails the start; a module that missed it
 * shows up in the information request that follows. */
TEST_F(SerialModule, CalibrationAnswerIsNotLookedAt)
{
	DevAPI_SerialMOHFPModule api(&adapter, kSerialCosType);
	sim.script(0xA5, { FpReply::silence(), FpReply::silence(), FpReply::silence(),
			   FpReply::silence(), FpReply::silence() });
	ASSERT_EQ(init(api), COS_OK);
	EXPECT_EQ(commandsSince(0),
		  (std::vector<uint8_t>{ 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA1, 0xB1 }));
	EXPECT_EQ(model.state().calibrations, 0u);

	sim.script(0xA5, { FpReply::withStatus(0xFC) });
	sim.script(0xA1, { FpReply::withStatus(0xFC) });
	EXPECT_EQ(init(api), COS_COMMAND_INVALID);
	EXPECT_EQ(api.calibrate_communication(handle(), ctx()), COS_OK);
	EXPECT_EQ(model.state().calibrations, 1u);

	DevAPI_SerialMOCFPModule moc(&adapter, kSerialCosType);
	const size_t m = mark();
	EXPECT_EQ(moc.calibrate_communication(handle(), ctx()), COS_OK);
	EXPECT_EQ(lastRequest().timeoutMs, 300u);
	EXPECT_EQ(mark() - m, 1u);
}

} /* namespace */
} /* namespace serialdevtest */
