/* The Halbo module adapter over the real SCSI generic transport: the disk
 * is found by the kind's enumerator on a fake sysfs, opened through the
 * dispatcher, and the module behind it answers the two vendor commands. */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../DeviceIo/massstorage/ScsiTestBed.h"
#include "../TestBytes.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HalboModule.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/ProtocalParam_HalboModule.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "sim/fpmodule/FpSimCodec.h"
#include "sim/scsi/ScsiFpModule.h"

namespace {

using channeltest::Bytes;
using channeltest::cat;
using channeltest::hex;
using cosapi::sim::FpSimCodec;
using cosapi::sim::ScsiCommand;
using cosapi::sim::ScsiDeviceSim;
using cosapi::sim::ScsiFpAnswer;
using cosapi::sim::ScsiFpModule;
using cosapi::sim::ScsiFpRequest;
using cosapi::sim::ScsiSysfsDevice;
using cosapi::test::ScsiTestBed;

// The 16-byte SCSI command blocks of the two phases, which every test compares against the disk's
// recorded commands: EF01 carries the request frame out to the module, and EF02 reads its reply
// back.
const Bytes kWriteBlock = hex("EF01 0000000000000000000000000000");
const Bytes kReadBlock = hex("EF02 0000000000000000000000000000");

class HalboAdapter : public ::testing::Test
{
protected:
	// The module is built from disk. This works because disk is declared above module, so it is
	// constructed first. The entry then places that disk in the fake sysfs tree that the
	// enumerator walks in SetUp.
	HalboAdapter() : disk("Krvn", "M431"), module(disk)
	{
		ScsiSysfsDevice entry;
		// Spaces pad the vendor to eight characters, the fixed width of the SCSI vendor
		// identification field.
		entry.vendor = "Krvn    ";
		entry.device = &disk;
		bed.tree.add(entry);
	}

	void SetUp() override
	{
		// Enumeration must find exactly one disk, at /dev/sdb, and its path is copied into the
		// record that DeviceIo_Connect_Ex opens. If any ASSERT here fails, handle stays null, and
		// TearDown then skips the disconnect.
		const auto found = ScsiTestBed::enumerate(MassStorage_EnumDevice_HalboM431_Ex);
		ASSERT_EQ(found.result, DEVIO_OK);
		ASSERT_EQ(found.paths, std::vector<std::string>{ "/dev/sdb" });
		DevEnumRecord record{};
		record.devType = 34;
		// snprintf cuts a path that is longer than record.path and always ends it with a
		// terminator.
		std::snprintf(record.path, sizeof(record.path), "%s", found.paths[0].c_str());
		ASSERT_EQ(DeviceIo_Connect_Ex(&record, nullptr, &handle), DEVIO_OK);
	}

	void TearDown() override
	{
		if (handle) {
			EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_OK);
		}
	}

	// Copies the set's response into a vector so it can be compared: getResponseLength bytes,
	// starting at getResponseData.
	static Bytes data(const CmdSet &set)
	{
		return Bytes(set.getResponseData(), set.getResponseData() + set.getResponseLength());
	}

	ScsiTestBed bed;
	ScsiDeviceSim disk;
	ScsiFpModule module;
	DevHandle *handle = nullptr;
	BaseAPIEx_HalboModule adapter;
	// Value-initialized, so no time-out is set unless a test sets hasTimeout; the phases then use
	// their 60,000 ms default.
	_cosDeviceContext context{};
};

TEST_F(HalboAdapter, PlainCommandMovesTheExactBytes)
{
	module.setHandler([](const ScsiFpRequest &) { return ScsiFpAnswer::ok(hex("AABBCC")); });
	CmdSet_SModule request;
	ASSERT_EQ(request.compose(0x81, nullptr, 0), COS_OK);
	CmdSet_SModule reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ProtocalParam_HalboModule param;
	param.writePhase = true; /* the adapter decides, not the caller */

	// sendCommand issues two SCSI commands in order. The write phase carries the framed request,
	// and the read phase pulls the reply through a data-in of 1,000 bytes unless a read length is
	// given.
	ASSERT_EQ(adapter.sendCommand(handle, &context, nullptr, nullptr, &param, &request, &reply),
		  COS_OK);
	EXPECT_EQ(reply.getStatus(), 0x00);
	EXPECT_EQ(data(reply), hex("AABBCC"));
	EXPECT_TRUE(param.writePhase);
	EXPECT_FALSE(param.hasReadLength);

	const std::vector<ScsiCommand> commands = disk.commands();
	ASSERT_EQ(commands.size(), 2u);
	EXPECT_EQ(commands[0].commandBlock, kWriteBlock);
	EXPECT_EQ(commands[0].sgDirection, SG_DXFER_TO_DEV);
	// The frame is header EF01FFFF 00, flag 00 (plain), body length 0001, body 81, then CRC 9581
	// with its high byte first.
	EXPECT_EQ(commands[0].dataOut, hex("EF01FFFF 00 00 0001 81 9581"));
	EXPECT_EQ(commands[0].timeoutMs, 60000u);
	EXPECT_EQ(commands[1].commandBlock, kReadBlock);
	EXPECT_EQ(commands[1].sgDirection, SG_DXFER_FROM_DEV);
	EXPECT_EQ(commands[1].dataInLength, 1000u);
	EXPECT_TRUE(module.protocolErrors().empty());
}

TEST_F(HalboAdapter, ReadLengthAndTimeOutReachTheCommand)
{
	// A 3,000-byte reply needs a frame longer than the default 1,000-byte data-in, so only the
	// read length set below lets it through.
	module.setHandler([](const ScsiFpRequest &) { return ScsiFpAnswer::ok(Bytes(3000, 0x5A)); });
	CmdSet_SModule request;
	const unsigned char chunk[] = { 0x00, 0x07 };
	ASSERT_EQ(request.compose(0x50, chunk, sizeof(chunk)), COS_OK);
	CmdSet_SModule reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ProtocalParam_HalboModule param;
	param.hasReadLength = true;
	param.readLength = 3500;
	context.hasTimeout = 1;
	context.timeout = 1234;

	ASSERT_EQ(adapter.sendCommand(handle, &context, nullptr, nullptr, &param, &request, &reply),
		  COS_OK);
	EXPECT_EQ(data(reply), Bytes(3000, 0x5A));
	EXPECT_FALSE(param.writePhase) << "the caller's record is not changed";
	const auto commands = disk.commands();
	ASSERT_EQ(commands.size(), 2u);
	// The body is 50 00 07, three bytes, so the length field reads 0003 and the CRC covers those
	// three bytes.
	EXPECT_EQ(commands[0].dataOut, hex("EF01FFFF 00 00 0003 500007 F75C"));
	EXPECT_EQ(commands[1].dataInLength, 3500u);
	// With hasTimeout set, context.timeout (1234 ms) replaces the 60,000 ms default for both
	// phases alike.
	EXPECT_EQ(commands[0].timeoutMs, 1234u);
	EXPECT_EQ(commands[1].timeoutMs, 1234u);

	/* The same reply with the default length is cut to 1,000 bytes: the
	 * declared body runs past them. */
	param.hasReadLength = false;
	CmdSet_SModule cut;
	ASSERT_EQ(cut.resetInData(), COS_OK);
	EXPECT_EQ(adapter.sendCommand(handle, &context, nullptr, nullptr, &param, &request, &cut),
		  COS_RECEIVE_DATA_INVALID);
	EXPECT_EQ(disk.commands().back().dataInLength, 1000u);
}

TEST_F(HalboAdapter, ChannelKeyBothWays)
{
	const Bytes key = hex("0123456789abcdeffedcba9876543210");
	const Bytes iv = hex("00112233445566778899aabbccddeeff");
	module.setChannelKey(key, iv);
	// The handler returns status 0x00 only for a request the module could decrypt, so the OK
	// status below proves the adapter encrypted with the module's key.
	module.setHandler([](const ScsiFpRequest &r) {
		return ScsiFpAnswer::withStatus(r.decrypted ? 0x00 : 0xEE, hex("0102"));
	});
	ASSERT_EQ(adapter.getChannelCryptParam().setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC,
							    key.data(), 16, iv.data(), 16),
		  COS_OK);
	// Makes the adapter's own channel key the active one; getActiveCryptParam then hands it to
	// sendCommand.
	adapter.setActiveCryptParam(&adapter.getChannelCryptParam());

	CmdSet_SModule request;
	const unsigned char payload[] = { 0x0A };
	ASSERT_EQ(request.compose(0x33, payload, sizeof(payload)), COS_OK);
	CmdSet_SModule reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ASSERT_EQ(adapter.sendCommand(handle, &context, adapter.getActiveCryptParam(), nullptr,
				      nullptr, &request, &reply),
		  COS_OK);
	EXPECT_EQ(reply.getStatus(), 0x00);
	EXPECT_EQ(data(reply), hex("0102"));

	const auto requests = module.requests();
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_TRUE(requests[0].crcOk);
	EXPECT_TRUE(requests[0].encrypted);
	EXPECT_EQ(requests[0].body, hex("33 0A"));
	EXPECT_EQ(requests[0].trailing, 0u);
	const auto sealed = FpSimCodec::sm4Encrypt(key, iv, hex("33 0A"));
	ASSERT_TRUE(sealed);
	// The data-out is body 33 0A encrypted with SM4-CBC under that key and IV, framed with flag
	// 0x01.
	EXPECT_EQ(disk.commands().at(0).dataOut, FpSimCodec::frame(*sealed, 0x01));

	/* Dropping the key returns to the plain channel; an encrypted reply
	 * then cannot be opened. */
	adapter.setActiveCryptParam(nullptr);
	module.setHandler([](const ScsiFpRequest &) {
		ScsiFpAnswer a = ScsiFpAnswer::ok();
		a.cipher = ScsiFpAnswer::Cipher::Encrypted;
		return a;
	});
	// Without a key the request goes out plain. The encrypted reply then gives COS_ARGUMENTBAD,
	// the same code the framing returns for an encrypted reply when it has no key.
	EXPECT_EQ(adapter.sendCommand(handle, &context, adapter.getActiveCryptParam(), nullptr,
				      nullptr, &request, &reply),
		  COS_ARGUMENTBAD);
	EXPECT_FALSE(module.requests().back().encrypted);
}

TEST_F(HalboAdapter, ReadyFrameRoundTrip)
{
	module.setHandler([](const ScsiFpRequest &r) {
		// Status 0x00 answers only command FD, so an OK status shows the module parsed the ready
		// frame's body.
		return ScsiFpAnswer::withStatus(r.command == 0xFD ? 0x00 : 0x01, hex("12"));
	});
	// The ready frame lacks only its CRC; the adapter appends 2C6A after the body FD.
	const Bytes ready = hex("EF01FFFF 00 00 0001 FD");
	CmdSet_SModuleBin request;
	ASSERT_EQ(request.compose(ready.data(), ready.size()), COS_OK);
	CmdSet_SModuleBin reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	ASSERT_EQ(adapter.sendCommand(handle, &context, nullptr, nullptr, nullptr, &request, &reply),
		  COS_OK);
	EXPECT_EQ(disk.commands().at(0).dataOut, hex("EF01FFFF 00 00 0001 FD 2C6A"));
	/* The whole 1,000-byte data-in less its last two bytes. */
	const Bytes got = data(reply);
	ASSERT_EQ(got.size(), 998u);
	// The first 12 bytes are the reply frame: length 0002, body 00 (the status) and 12 (the data),
	// and CRC 3393. Everything after it is the zero filler of the data-in.
	EXPECT_EQ(Bytes(got.begin(), got.begin() + 12), hex("EF01FFFF 00 00 0002 0012 3393"));
	EXPECT_EQ(Bytes(got.begin() + 12, got.end()), Bytes(986, 0x00));
}

TEST_F(HalboAdapter, WriteAloneForTheBootLoaderSwitch)
{
	CmdSet_SModule request;
	ASSERT_EQ(request.compose(0xFD, nullptr, 0), COS_OK);
	// sendOutput runs the write phase alone: one SCSI command, with no read after it.
	ASSERT_EQ(adapter.sendOutput(handle, &context, nullptr, nullptr, nullptr, &request), COS_OK);
	const auto commands = disk.commands();
	ASSERT_EQ(commands.size(), 1u);
	EXPECT_EQ(commands[0].commandBlock, kWriteBlock);
	EXPECT_EQ(commands[0].dataOut, hex("EF01FFFF 00 00 0001 FD 2C6A"));
}

TEST_F(HalboAdapter, DeviceAndTransportFailures)
{
	CmdSet_SModule request;
	ASSERT_EQ(request.compose(0x81, nullptr, 0), COS_OK);
	CmdSet_SModule reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	// Each case gives the module's answer, the code it should yield and how many SCSI commands it
	// should cost. That cost is measured as the growth of disk.commandCount since the previous
	// case.
	struct Case {
		const char *name;
		ScsiFpAnswer answer;
		COSRet result;
		size_t commands;
	};
	ScsiFpAnswer failWrite;
	failWrite.failWrite = true;
	ScsiFpAnswer failRead;
	failRead.failRead = true;
	ScsiFpAnswer badCrc;
	badCrc.badCrc = true;
	const std::vector<Case> cases = {
		/* A failing write ends the command: no read. */
		{ "write refused", failWrite, COS_COMMUNICATE_FAIL, 1 },
		{ "read refused", failRead, COS_COMMUNICATE_FAIL, 2 },
		{ "bad CRC", badCrc, COS_RECEIVE_DATA_INVALID, 2 },
		{ "silence: a zero data-in", ScsiFpAnswer::rawBytes({}), COS_RECEIVE_DATA_INVALID, 2 },
		{ "empty body", ScsiFpAnswer::rawBytes(hex("EF01FFFF 00 00 0000 0000")),
		  COS_RECEIVE_DATA_INVALID, 2 },
		{ "status only", ScsiFpAnswer::rawBytes(hex("EF01FFFF 00 00 0001 81 9581")), COS_OK, 2 },
	};
	size_t before = 0;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const ScsiFpAnswer answer = c.answer;
		module.setHandler([answer](const ScsiFpRequest &) { return answer; });
		EXPECT_EQ(adapter.sendCommand(handle, &context, nullptr, nullptr, nullptr, &request,
					      &reply),
			  c.result);
		const size_t now = disk.commandCount();
		EXPECT_EQ(now - before, c.commands);
		before = now;
	}
	// The reply set still holds what the last case wrote, a frame carrying only a status: status
	// 0x81 and no data.
	EXPECT_EQ(reply.getStatus(), 0x81);
	EXPECT_EQ(reply.getResponseLength(), 0u);
}

TEST_F(HalboAdapter, RefusedWithoutIo)
{
	CmdSet_SModule set;
	ASSERT_EQ(set.compose(0x81, nullptr, 0), COS_OK);
	// A null set is refused before any SCSI command is sent. A CmdSet_BinStream, which this
	// framing does not carry, is refused the same way with COS_CMDSET_NOT_SUPPORT.
	EXPECT_EQ(adapter.sendOutput(handle, &context, nullptr, nullptr, nullptr, nullptr),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(adapter.sendInput(handle, &context, nullptr, nullptr, nullptr, nullptr),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(adapter.sendCommand(handle, &context, nullptr, nullptr, nullptr, &set, nullptr),
		  COS_ARGUMENTBAD);
	CmdSet_BinStream stream;
	EXPECT_EQ(adapter.sendOutput(handle, &context, nullptr, nullptr, nullptr, &stream),
		  COS_CMDSET_NOT_SUPPORT);
	/* A read longer than the work buffer cannot be taken. */
	ProtocalParam_HalboModule param;
	param.hasReadLength = true;
	param.readLength = 102401;
	// A read length of 102,401 is refused before the read phase starts, so no command reaches the
	// disk.
	EXPECT_EQ(adapter.sendInput(handle, &context, nullptr, nullptr, &param, &set),
		  COS_ARGUMENTBAD);
	/* Only the write of the sendCommand without a reply set ran. */
	EXPECT_EQ(disk.commandCount(), 1u);
}

} /* namespace */
