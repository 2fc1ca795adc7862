/* The maintenance operations of the serial module families: boot-loader
 * switch, firmware clear, the module's line speed, serial number, format,
 * signing, key import, raw commands and the missing transport. */
#include <algorithm>
#include <functional>
#include <string>

#include "COSAPI/DeviceAPI/SerialFPModuleDevCmd.h"
#include "SerialModuleFixture.h"

namespace serialdevtest {
namespace {

// Both numeric arguments are zero. Only the mode varies between calls.
COSRet toLoader(DevAPI &api, void *handle, void *context, int mode)
{
	return api.toLoader(handle, context, 0UL, 0UL, mode);
}

TEST_F(SerialModule, LoaderSwitchWrittenOnlyOnMocAndMoh)
{
	const Bytes key = hex("00112233445566778899AABBCCDDEEFF");
	DevAPI_SerialMOCFPModulePure mocPure(&adapter);
	DevAPI_SerialMOCFPModule moc(&adapter, kSerialCosType);
	DevAPI_SerialMOHFPModule moh(&adapter, kSerialCosType);
	for (DevAPI *api : std::vector<DevAPI *>{ &mocPure, &moc, &moh }) {
		// Modes 3 and 2 are refused by MOC and MOH before anything is written.
		EXPECT_EQ(toLoader(*api, handle(), ctx(), 3), COS_ARGUMENTBAD);
		EXPECT_EQ(toLoader(*api, handle(), ctx(), 2), COS_ARGUMENTBAD);
		EXPECT_EQ(sim.writes(), 0u);
	}
	// The model resets on the switch and sends no reply, so the call must finish without waiting
	// for one.
	model.setResetOnLoaderSwitch(true);
	for (DevAPI *api : std::vector<DevAPI *>{ &mocPure, &moc, &moh }) {
		const size_t transfers = sim.transfers().size();
		// Each accepted switch is exactly one transfer in mode 1, which the test treats as
		// write-only.
		ASSERT_EQ(toLoader(*api, handle(), ctx(), 1), COS_OK);
		const auto t = sim.transfers();
		ASSERT_EQ(t.size(), transfers + 1) << "no reply is read";
		EXPECT_EQ(t.back().mode, 1u);
		// The body is FD followed by the installed first loader argument.
		EXPECT_EQ(lastRequest().body, cat(hex("FD"), testLoaderV1()));
	}
	EXPECT_EQ(model.state().loaderVersion, 1);
	/* On an armed channel the switch travels encrypted. */
	moc.setCommCryptKey(handle(), ctx(), key.data(), key.size());
	sim.setChannelKey(key, Bytes(16, 0));
	adapter.getChannelCryptParam().setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, nullptr, 0,
						  Bytes(16, 0).data(), 16);
	ASSERT_EQ(moc.fpModuleToLoader(handle(), ctx()), COS_OK);
	EXPECT_TRUE(lastRequest().encrypted);
	/* A failed write is returned. */
	sim.failNextWrite(DEVIO_COMMUNICATE_FAIL);
	EXPECT_EQ(moh.fpModuleToLoader(handle(), ctx()), COS_COMMUNICATE_FAIL);
	DevAPI_SerialMOHFPModulePure mohPure(&adapter);
	// Unlike the MOC Pure class, MOH Pure does not offer the switch.
	EXPECT_EQ(toLoader(mohPure, handle(), ctx(), 1), COS_NOT_SUPPORTED);
}

TEST_F(SerialModule, LoaderSwitchMappedOnMoh80AndG3)
{
	const Bytes key = hex("00112233445566778899AABBCCDDEEFF");
	DevAPI_SerialMOH80FPModulePure moh80(&adapter);
	DevAPI_SerialMOHG3FPModulePure g3(&adapter, 25, 25);
	/* Armed locally by a MOC object of the same connection: these still go plain. */
	DevAPI_SerialMOCFPModule moc(&adapter, kSerialCosType);
	ASSERT_EQ(moc.setCommCryptKey(handle(), ctx(), key.data(), key.size()), COS_OK);
	for (DevAPI *api : std::vector<DevAPI *>{ &moh80, &g3 }) {
		EXPECT_EQ(toLoader(*api, handle(), ctx(), 3), COS_ARGUMENTBAD);
		// Here the transfer is mode 2, so the module's answer is read and checked.
		ASSERT_EQ(toLoader(*api, handle(), ctx(), 1), COS_OK);
		EXPECT_FALSE(lastRequest().encrypted);
		EXPECT_EQ(sim.transfers().back().mode, 2u) << "the reply is read";
		// With a different argument expected, the module refuses and the call returns
		// COS_COMMAND_INVALID. The argument is then restored before a dropped reply is tested.
		model.setLoaderArguments(hex("99999999"), testLoaderV2());
		EXPECT_EQ(toLoader(*api, handle(), ctx(), 1), COS_COMMAND_INVALID);
		model.setLoaderArguments(testLoaderV1(), testLoaderV2());
		sim.script(0xFD, { FpReply::drop() });
		EXPECT_EQ(toLoader(*api, handle(), ctx(), 1), COS_COMMUNICATE_FAIL);
	}
}

TEST_F(SerialModule, FirmwareClearBlocksAndTimeouts)
{
	struct Case {
		Family family;
		bool moh80Block;
		uint64_t timeout;
	};
	/* The installed 80-series block, not the compiled-in one. */
	const Bytes moh80Block = testMoh80EraseBlock();
	// The test block differs from the general erase block and from the compiled-in default. So a
	// success shows the installed 80-series value was sent.
	ASSERT_NE(moh80Block, testEraseBlock());
	ASSERT_NE(moh80Block, Bytes(std::begin(cosapi::fpdev::kDefaultMoh80EraseAuthorization),
				    std::end(cosapi::fpdev::kDefaultMoh80EraseAuthorization)));
	// The first three families use the context's 1234 ms. G3 uses a fixed 30000 ms.
	for (const Case &c : { Case{ Family::Moc, false, 1234 }, Case{ Family::Moh, false, 1234 },
			       Case{ Family::Moh80, true, 1234 }, Case{ Family::MohG3, false, 30000 } }) {
		SCOPED_TRACE(familyName(c.family));
		auto api = makeFull(c.family, &adapter);
		// The model first expects the wrong block, giving COS_COMMAND_INVALID. It then expects the
		// right one for the family.
		model.setEraseAuthorization(c.moh80Block ? testEraseBlock() : moh80Block);
		EXPECT_EQ(api->clearCOS(handle(), ctx()), COS_COMMAND_INVALID);
		model.setEraseAuthorization(c.moh80Block ? moh80Block : testEraseBlock());
		EXPECT_EQ(api->clearCOS(handle(), ctx()), COS_OK);
		EXPECT_EQ(lastRequest().command, 0xFE);
		EXPECT_EQ(lastRequest().timeoutMs, c.timeout);
	}
	EXPECT_TRUE(model.state().firmwareCleared);
}

TEST_F(SerialModule, ModuleLineSpeedAndSerialNumber)
{
	// Each accepted rate maps to an index from 0 to 4, sent after A0.
	const struct {
		uint32_t baud;
		int index;
	} rates[] = { { 9600, 0 }, { 19200, 1 }, { 38400, 2 }, { 57600, 3 }, { 115200, 4 } };
	for (Family f : { Family::Moc, Family::Moh }) {
		SCOPED_TRACE(familyName(f));
		auto api = makeFull(f, &adapter);
		for (const auto &r : rates) {
			ASSERT_EQ(api->switchSerialParameter(handle(), ctx(), r.baud, 1, 8, 0, 1), COS_OK);
			EXPECT_EQ(lastRequest().body, (Bytes{ 0xA0, static_cast<unsigned char>(r.index) }));
			EXPECT_EQ(model.state().baudIndex, r.index);
		}
		const size_t m = mark();
		// Only the five listed rates are accepted. Near misses such as 57601 and out-of-range
		// values are refused before any request.
		for (uint32_t bad : { 1200u, 0u, 230400u, 57601u })
			EXPECT_EQ(api->switchSerialParameter(handle(), ctx(), bad, 0, 8, 0, 1),
				  COS_ARGUMENTBAD);
		EXPECT_EQ(mark(), m);

		const Bytes sn = ascii("SN-NEW-0001");
		ASSERT_EQ(api->writeSN(handle(), ctx(), sn.data(), sn.size()), COS_OK);
		EXPECT_EQ(model.state().writtenSerial, sn);
		const size_t before = mark();
		// A null serial is refused for any length before anything is sent.
		for (size_t length : { size_t{ 4 }, size_t{ 0 } })
			EXPECT_EQ(api->writeSN(handle(), ctx(),
					       static_cast<const unsigned char *>(nullptr), length),
				  COS_ARGUMENTBAD);
		EXPECT_EQ(mark(), before);
		// A scripted FA status maps to COS_DEV_STATE_INVALID.
		sim.script(0xA0, { FpReply::withStatus(0xFA) });
		EXPECT_EQ(api->switchSerialParameter(handle(), ctx(), 9600, 0, 8, 0, 1),
			  COS_DEV_STATE_INVALID);
	}
	// MOH80 and G3 offer neither speed change nor serial write.
	for (Family f : { Family::Moh80, Family::MohG3 }) {
		auto api = makeFull(f, &adapter);
		EXPECT_EQ(api->switchSerialParameter(handle(), ctx(), 9600, 0, 8, 0, 1), COS_NOT_SUPPORTED);
		EXPECT_EQ(api->writeSN(handle(), ctx(), "x", size_t{ 1 }), COS_NOT_SUPPORTED);
	}
}

TEST_F(SerialModule, FormatSignImportPerFamily)
{
	const Bytes message = ascii("challenge");
	struct Case {
		Family family;
		COSRet format;
		uint64_t signTimeout;
		COSRet import;
		uint64_t importTimeout;
	};
	// MOC formats (1000 ms), signs and imports at 800 ms. MOH supports neither format nor import
	// and signs at 1234 ms. MOH80 and G3 sign and import at the context's 1234 ms.
	for (const Case &c : { Case{ Family::Moc, COS_OK, 800, COS_OK, 800 },
			       Case{ Family::Moh, COS_NOT_SUPPORTED, 1234, COS_NOT_SUPPORTED, 0 },
			       Case{ Family::Moh80, COS_NOT_SUPPORTED, 1234, COS_OK, 1234 },
			       Case{ Family::MohG3, COS_NOT_SUPPORTED, 1234, COS_OK, 1234 } }) {
		SCOPED_TRACE(familyName(c.family));
		auto api = makeFull(c.family, &adapter);
		EXPECT_EQ(api->formatDevice(handle(), ctx(), 0, nullptr, 0), c.format);
		if (c.format == COS_OK) {
			EXPECT_EQ(lastRequest().timeoutMs, 1000u);
		}

		// A null output asks only for the signature's length.
		size_t length = 0;
		ASSERT_EQ(api->signWithSM2(handle(), ctx(), message.data(), message.size(), nullptr,
					   &length),
			  COS_OK);
		EXPECT_EQ(lastRequest().timeoutMs, c.signTimeout);
		ASSERT_GT(length, 0u);
		Bytes signature(length);
		// One byte too little room gives COS_BUFFER_TOO_SMALL and leaves the length unchanged.
		size_t small = length - 1;
		EXPECT_EQ(api->signWithSM2(handle(), ctx(), message.data(), message.size(),
					   signature.data(), &small),
			  COS_BUFFER_TOO_SMALL);
		EXPECT_EQ(small, length - 1);
		// A null length pointer is a bad argument.
		EXPECT_EQ(api->signWithSM2(handle(), ctx(), message.data(), message.size(),
					   signature.data(), nullptr),
			  COS_ARGUMENTBAD);

		const Bytes blob = hex("0102030405");
		EXPECT_EQ(api->importCommCryptKey(handle(), ctx(), blob.data(), blob.size()), c.import);
		if (c.import == COS_OK) {
			EXPECT_EQ(model.state().imported, blob);
			EXPECT_EQ(lastRequest().timeoutMs, c.importTimeout);
		}
	}
}

/* One CRC-error status per command: the retrying exchange repeats the
 * command and gets the module's answer, the single exchange returns the
 * error after one request. */
TEST_F(SerialModule, EachCommandRepeatsOnlyOnItsRetryingExchange)
{
	const Bytes key(16, 0x5A);
	// Each flag set gets its own Call with its own copy of the flags.
	auto info = [this](uint32_t flags) { return infoCall(flags); };
	const Call format = formatCall();
	const Call sign = signCall(ascii("challenge"));
	const Call start = startCall();
	// setKey and speed capture by reference, so key and this must outlive the loop.
	const Call setKey = [&](DevAPI &api) {
		return api.setCommCryptKey(handle(), ctx(), key.data(), key.size());
	};
	const Call import = importCall(hex("0102"));
	const Call clear = clearCall();
	const Call loader = loaderCall();
	const Call speed = [&](DevAPI &api) {
		return api.switchSerialParameter(handle(), ctx(), 57600, 0, 8, 0, 1);
	};
	const Call writeSN = writeSNCall(ascii("SN-X"));
	struct Row {
		Family family;
		uint8_t command;
		Call call;
		bool retrying;
	};
	// MOC retries most commands but sends A7 and A9 only once. MOH sends A9 only once. Every MOH80
	// and G3 command goes once.
	const Row rows[] = {
		{ Family::Moc, 0xB7, info(0x20000), true },
		{ Family::Moc, 0xA7, info(0x40000), false },
		{ Family::Moc, 0xA9, info(0x8000), false },
		{ Family::Moc, 0xB2, format, true },
		{ Family::Moc, 0xB4, sign, true },
		{ Family::Moc, 0xB1, start, true },
		{ Family::Moc, 0xB5, setKey, true },
		{ Family::Moc, 0xB0, import, true },
		{ Family::Moc, 0xFE, clear, true },
		{ Family::Moc, 0xA0, speed, true },
		{ Family::Moc, 0xA2, writeSN, true },
		{ Family::Moh, 0xA9, info(0x8000), false },
		{ Family::Moh, 0xB4, sign, true },
		{ Family::Moh, 0xB1, start, true },
		{ Family::Moh, 0xB5, setKey, true },
		{ Family::Moh, 0xFE, clear, true },
		{ Family::Moh, 0xA0, speed, true },
		{ Family::Moh, 0xA2, writeSN, true },
		{ Family::Moh80, 0xB4, sign, false },
		{ Family::Moh80, 0xB1, start, false },
		{ Family::Moh80, 0xB5, setKey, false },
		{ Family::Moh80, 0xB0, import, false },
		{ Family::Moh80, 0xFE, clear, false },
		{ Family::Moh80, 0xFD, loader, false },
		{ Family::MohG3, 0xB4, sign, false },
		{ Family::MohG3, 0xB1, start, false },
		{ Family::MohG3, 0xB5, setKey, false },
		{ Family::MohG3, 0xB0, import, false },
		{ Family::MohG3, 0xFE, clear, false },
		{ Family::MohG3, 0xFD, loader, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::string(familyName(row.family)) + " command " +
			     std::to_string(row.command));
		auto api = makeFull(row.family, &adapter);
		// The mark is taken after the first initdevice, so in the start row only the second
		// initdevice meets the scripted FF.
		ASSERT_EQ(init(*api), COS_OK);
		const size_t m = mark();
		// A single FF answer is scripted for this command only. A repeat gets the model's normal
		// reply.
		sim.script(row.command, { FpReply::withStatus(0xFF) });
		// A retrying exchange succeeds after sending the command twice. A single exchange returns
		// the CRC error after one send.
		EXPECT_EQ(row.call(*api), row.retrying ? COS_OK : COS_COMMAND_CRC_ERROR);
		const auto sent = commandsSince(m);
		EXPECT_EQ(std::count(sent.begin(), sent.end(), row.command), row.retrying ? 2 : 1);
		// Disarming with a null key keeps a setKey row from leaving the next row on an encrypted
		// channel.
		ASSERT_EQ(api->setCommCryptKey(handle(), ctx(), nullptr, 0), COS_OK);
	}
	EXPECT_TRUE(sim.protocolErrors().empty());
}

TEST_F(SerialModule, RawCommands)
{
	DevAPI_SerialMOHFPModulePure api(&adapter);
	/* A ready frame header and body: the framing adds the CRC. */
	const Bytes frame = hex("EF01FFFF 00 00 0001 A9");
	// A null output buffer returns only the reply length.
	size_t length = 0;
	ASSERT_EQ(api.sendCommand(handle(), ctx(), frame.data(), frame.size(),
				  static_cast<unsigned char *>(nullptr), &length),
		  COS_OK);
	const Bytes version = ascii("KVFP-Z7 V1.12");
	/* The reply frame without its CRC: header, status 00, the text. */
	EXPECT_EQ(length, 8u + 1u + version.size());
	Bytes out(length);
	// Mode 1 of sendCommandEx returns the same frame as sendCommand.
	ASSERT_EQ(api.sendCommandEx(handle(), ctx(), 1, frame.data(), frame.size(), out.data(),
				    &length),
		  COS_OK);
	EXPECT_EQ(Bytes(out.begin() + 9, out.end()), version);
	EXPECT_EQ(out[8], 0x00);
	// Mode 3 is not offered.
	EXPECT_EQ(api.sendCommandEx(handle(), ctx(), 3, frame.data(), frame.size(), out.data(),
				    &length),
		  COS_NOT_SUPPORTED);
	// A null command returns COS_BASEAPI_INVALID.
	EXPECT_EQ(api.sendCommand(handle(), ctx(), static_cast<const unsigned char *>(nullptr),
				  size_t{ 0 }, out.data(), &length),
		  COS_BASEAPI_INVALID);
}

TEST_F(SerialModule, WithoutTransport)
{
	_COSAPI_DevInfo info;
	const Bytes key(16, 1);
	for (Family f : { Family::Moc, Family::Moh, Family::Moh80, Family::MohG3 }) {
		SCOPED_TRACE(familyName(f));
		// Without an adapter, every call fails with COS_BASEAPI_INVALID before any I/O.
		auto api = makeFull(f, nullptr);
		EXPECT_EQ(api->getDeviceInfo(handle(), ctx(), 0x10, &info), COS_BASEAPI_INVALID);
		EXPECT_EQ(init(*api), COS_BASEAPI_INVALID);
		EXPECT_EQ(api->setCommCryptKey(handle(), ctx(), key.data(), key.size()),
			  COS_BASEAPI_INVALID);
		EXPECT_EQ(api->clearCOS(handle(), ctx()), COS_BASEAPI_INVALID);
		EXPECT_EQ(toLoader(*api, handle(), ctx(), 1), COS_BASEAPI_INVALID);
	}
	// The MOC-only calibration and speed change refuse in the same way.
	DevAPI_SerialMOCFPModule moc(nullptr, kSerialCosType);
	EXPECT_EQ(moc.calibrate_communication(handle(), ctx()), COS_BASEAPI_INVALID);
	EXPECT_EQ(moc.switchSerialParameter(handle(), ctx(), 9600, 0, 8, 0, 1), COS_BASEAPI_INVALID);
	// Nothing reached the simulator.
	EXPECT_EQ(sim.writes(), 0u);
}

} /* namespace */
} /* namespace serialdevtest */
