/* getDeviceInfo of the match-on-chip WBF module device API: which commands
 * each request bit sends, what lands in which field, and how short, long,
 * corrupt and refused replies end. */
#include <gtest/gtest.h>

#include <random>

#include "WBFModuleFixture.h"

namespace {

using namespace devapitest;

// Request bits for getDeviceInfo. All nine together make 0x369818, the supported mask. kSerial,
// kFeature, kCapacity and kFirstIndex are all served by command 0xA1, and kValueA and kValueB are
// both served by 0xB7.
constexpr uint32_t kSerial = 0x8;
constexpr uint32_t kFeature = 0x10;
constexpr uint32_t kCapacity = 0x800;
constexpr uint32_t kFirstIndex = 0x1000;
constexpr uint32_t kFirmware = 0x8000;
constexpr uint32_t kValueA = 0x20000;
constexpr uint32_t kProductId = 0x40000;
constexpr uint32_t kValueB = 0x100000;
constexpr uint32_t kChipId = 0x200000;

// Marker byte: any byte of a record that still holds 0x5A after a call was never written by
// getDeviceInfo.
constexpr unsigned char kFiller = 0x5A;

// Sets every byte, padding included, to kFiller, so the memcmp in expectSameInfo can tell written
// bytes from untouched ones.
_COSAPI_DevInfo filled()
{
	_COSAPI_DevInfo info;
	std::memset(&info, kFiller, sizeof(info));
	return info;
}

/* The fields of channelModule(), written out by hand. */
_COSAPI_DevInfo expectedInfo(uint32_t flags, uint32_t productId)
{
	// Starts from the filled record, so any field whose bit is absent must still hold filler. For
	// 0x369818 every field below is set.
	_COSAPI_DevInfo e = filled();
	if (flags & kSerial)
		std::memcpy(e.pbSerialNumber, "SN-0123456789ABCFPM-Z72-00000001", 32);
	if (flags & kFeature) {
		// The module is set to report 00 00 00 0C, but the first byte comes back one higher.
		// FeatureWordFirstByteWrapsWithoutCarry shows the same step turning FF into 00.
		const unsigned char word[4] = { 0x01, 0x00, 0x00, 0x0C };
		std::memcpy(&e.featureWord, word, 4);
	}
	if (flags & kCapacity)
		e.recordCapacity = 100;
	if (flags & kFirstIndex)
		e.firstRecordIndex = 2;
	// Either value bit fills both fields, because one 0xB7 reply feeds moduleValueA and
	// moduleValueB alike. ReplyLengthLimits sees both at 0x41 for kValueB alone.
	if (flags & (kValueA | kValueB)) {
		e.moduleValueA = 7;
		e.moduleValueB = 7;
	}
	if (flags & kProductId)
		e.productId = productId;
	// Fourteen bytes copy the thirteen characters and their terminator; the rest of the 128-byte
	// field stays filler.
	if (flags & kFirmware)
		std::memcpy(e.firmwareVersion, "KVFP-Z7 V1.12", 14);
	if (flags & kChipId) {
		// The module gives 20 chip-id bytes, and the remaining 12 of the 32 are expected as 0xFF
		// rather than filler, so getDeviceInfo pads the field itself.
		const unsigned char chip[32] = { 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,
						 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
						 0xD0, 0xD1, 0xD2, 0xD3, 0xFF, 0xFF, 0xFF, 0xFF,
						 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
		std::memcpy(e.chipId, chip, 32);
	}
	return e;
}

// Field-by-field checks give readable failures; the final memcmp over the whole struct also
// catches writes to padding or to fields not listed.
void expectSameInfo(const _COSAPI_DevInfo &got, const _COSAPI_DevInfo &want)
{
	EXPECT_EQ(Bytes(got.pbSerialNumber, got.pbSerialNumber + 32),
		  Bytes(want.pbSerialNumber, want.pbSerialNumber + 32));
	EXPECT_EQ(got.featureWord, want.featureWord);
	EXPECT_EQ(got.recordCapacity, want.recordCapacity);
	EXPECT_EQ(got.firstRecordIndex, want.firstRecordIndex);
	EXPECT_EQ(got.moduleValueA, want.moduleValueA);
	EXPECT_EQ(got.moduleValueB, want.moduleValueB);
	EXPECT_EQ(got.productId, want.productId);
	EXPECT_EQ(Bytes(got.firmwareVersion, got.firmwareVersion + 128),
		  Bytes(want.firmwareVersion, want.firmwareVersion + 128));
	EXPECT_EQ(Bytes(got.chipId, got.chipId + 32), Bytes(want.chipId, want.chipId + 32));
	/* Nothing else in the block is touched. */
	EXPECT_EQ(std::memcmp(&got, &want, sizeof(got)), 0);
}

// A request mask and the exact command bytes it must put on the wire, in order.
struct FlagRow {
	uint32_t flags;
	std::vector<uint8_t> commands;
};

class DeviceInfo : public WBFModule
{
};

TEST_F(DeviceInfo, EachRequestBitSendsItsCommandAndFillsOnlyItsFields)
{
	// Several A1 bits together still send a single 0xA1. Before start() the product id needs no
	// command. 0x361800 asks capacity, first index, both values, product id and chip id, so it
	// sends A1, B7 and FC.
	const FlagRow rows[] = {
		{ kSerial, { 0xA1 } },
		{ kFeature, { 0xA1 } },
		{ kCapacity, { 0xA1 } },
		{ kFirstIndex, { 0xA1 } },
		{ kSerial | kFeature, { 0xA1 } },
		{ kValueA, { 0xB7 } },
		{ kValueB, { 0xB7 } },
		{ kValueA | kValueB, { 0xB7 } },
		{ kProductId, {} }, /* no decoder yet: the customer id, without I/O */
		{ kFirmware, { 0xA9 } },
		{ kChipId, { 0xFC } },
		{ 0x361800, { 0xA1, 0xB7, 0xFC } }, /* the driver's request at connection */
		{ 0x369818, { 0xA1, 0xB7, 0xA9, 0xFC } },
	};
	for (const FlagRow &row : rows) {
		SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << row.flags);
		// The request count before the call, so commandsSince sees only this row's commands.
		const size_t m = mark();
		_COSAPI_DevInfo info = filled();
		ASSERT_EQ(api.getDeviceInfo(handle(), nullptr, row.flags, &info), COS_OK);
		EXPECT_EQ(commandsSince(m), row.commands);
		// 0xFFFF is the product id reported while the decoder is empty.
		expectSameInfo(info, expectedInfo(row.flags, 0xFFFF));
	}
	// The simulator logged no malformed frame in any of the thirteen rows.
	EXPECT_TRUE(sim.protocolErrors().empty());
}

TEST_F(DeviceInfo, ProductIdComesFromTheModuleOnceTheDecoderSaysSo)
{
	/* Before the channel start the decoder is empty: 0xFFFF, no I/O. */
	_COSAPI_DevInfo info = filled();
	// Nothing was started yet, so this is the empty-decoder case.
	ASSERT_EQ(api.getDeviceInfo(handle(), nullptr, kProductId, &info), COS_OK);
	EXPECT_EQ(info.productId, 0xFFFFu);

	// Once the channel is started, the product id comes from the module: 0xA7 is sent between B7
	// and A9. The value 0x1234 is the first two bytes of the model's product block, 12 34.
	start();
	const size_t m = mark();
	info = filled();
	ASSERT_EQ(api.getDeviceInfo(handle(), nullptr, 0x369818, &info), COS_OK);
	EXPECT_EQ(commandsSince(m), (std::vector<uint8_t>{ 0xA1, 0xB7, 0xA7, 0xA9, 0xFC }));
	expectSameInfo(info, expectedInfo(0x369818, 0x1234));

	/* A module without product-id support reports its customer id (3 for
	 * this family and model), still without a command. */
	FpModuleSim otherSim(FpModuleSim::Link::Usb);
	// A separate simulator, device and adapter stack, so its request count is not mixed with the
	// fixture's. The legacy identity differs only in feature version 0x0001.
	FpDeviceModel legacy(otherSim);
	legacy.setIdentity(legacyModule());
	FpSimDevice otherDevice(otherSim);
	BaseAPIEx_WBFKey otherAdapter;
	DevAPI_WBFMOCFPModule other(&otherAdapter, kCosType);
	// initdevice with no data on a module of the legacy identity; after that the product id comes
	// back as 3 with no request sent.
	ASSERT_EQ(other.initdevice(otherDevice.handle(), nullptr, nullptr, 0), COS_OK);
	const size_t before = otherSim.requests().size();
	info = filled();
	ASSERT_EQ(other.getDeviceInfo(otherDevice.handle(), nullptr, kProductId, &info), COS_OK);
	EXPECT_EQ(info.productId, 3u);
	EXPECT_EQ(otherSim.requests().size(), before);
}

TEST_F(DeviceInfo, PureObjectReportsTheCustomerIdWithoutIo)
{
	// The pure object shares the fixture's adapter and simulator, so sim.requests() shows whether
	// it did any module I/O.
	DevAPI_WBFMOCFPModulePure pure(&adapter);
	uint32_t mask = 0;
	ASSERT_EQ(pure.getSupportedDevInfo(&mask), COS_OK);
	// The mask covers exactly the nine request bits; a null mask pointer is refused.
	EXPECT_EQ(mask, 0x369818u);
	EXPECT_EQ(pure.getSupportedDevInfo(nullptr), COS_ARGUMENTBAD);

	_COSAPI_DevInfo info = filled();
	ASSERT_EQ(pure.getDeviceInfo(handle(), nullptr, kProductId, &info), COS_OK);
	EXPECT_EQ(info.productId, 0xFFFFu);
	EXPECT_TRUE(sim.requests().empty());
	/* The base slots stay the interface's defaults. */
	EXPECT_EQ(pure.formatDevice(handle(), nullptr, 0, nullptr, 0), COS_NOT_SUPPORTED);
	EXPECT_EQ(pure.setCommCryptKey(handle(), nullptr, nullptr, 0), COS_NOT_SUPPORTED);
	EXPECT_EQ(pure.initdevice(handle(), nullptr, nullptr, 0), COS_OK);
	EXPECT_TRUE(sim.requests().empty());
}

TEST_F(DeviceInfo, RequestsOutsideTheMaskSendNothing)
{
	// Each value has a bit outside 0x369818. kSerial | 0x4 shows that one unsupported bit refuses
	// the whole request, even with a supported bit present.
	const uint32_t refused[] = { 0x4, 0x2, 0x10000, 0x80000, 0x1, 0x80000000u, kSerial | 0x4 };
	for (uint32_t flags : refused) {
		_COSAPI_DevInfo info = filled();
		EXPECT_EQ(api.getDeviceInfo(handle(), nullptr, flags, &info), COS_NOT_SUPPORTED)
			<< std::hex << flags;
		// A refused request leaves every byte of the record as filler.
		expectSameInfo(info, filled());
	}
	_COSAPI_DevInfo info = filled();
	// An empty mask succeeds and writes nothing.
	EXPECT_EQ(api.getDeviceInfo(handle(), nullptr, 0, &info), COS_OK);
	expectSameInfo(info, filled());
	EXPECT_EQ(api.getDeviceInfo(handle(), nullptr, kSerial, nullptr), COS_ARGUMENTBAD);
	// No transfer at all, not even at the transport level, happened for any refusal, the empty
	// mask or the null record.
	EXPECT_TRUE(sim.transfers().empty());
}

// FF 12 becomes 00 12: the first byte is raised by one modulo 256, and nothing carries into the
// second byte.
TEST_F(DeviceInfo, FeatureWordFirstByteWrapsWithoutCarry)
{
	FpDeviceModel::Identity id = channelModule();
	id.feature = hex("FF 12 34 56");
	model.setIdentity(id);
	_COSAPI_DevInfo info = filled();
	ASSERT_EQ(api.getDeviceInfo(handle(), nullptr, kFeature, &info), COS_OK);
	unsigned char word[4];
	std::memcpy(word, &info.featureWord, 4);
	EXPECT_EQ(Bytes(word, word + 4), hex("00 12 34 56"));
}

// n bytes counting up from first and wrapping at 256, e.g. pattern(3, 0x41) = 41 42 43.
Bytes pattern(size_t n, unsigned char first)
{
	Bytes b(n);
	for (size_t i = 0; i < n; ++i)
		b[i] = static_cast<unsigned char>(first + i);
	return b;
}

TEST_F(DeviceInfo, ReplyLengthLimits)
{
	struct Row {
		uint32_t flags;
		uint8_t command;
		size_t length;
		COSRet result;
	};
	// Limits seen here: the serial reply needs at least 38 bytes; the 0xB7 reply needs at least 1;
	// firmware text is at most 127 bytes, leaving room for the terminator; the chip id is at most
	// 32 bytes.
	const Row rows[] = {
		{ kSerial, 0xA1, 37, COS_RECEIVE_DATA_INVALID },
		{ kSerial, 0xA1, 0, COS_RECEIVE_DATA_INVALID },
		{ kSerial, 0xA1, 38, COS_OK },
		{ kSerial, 0xA1, 200, COS_OK },
		{ kValueA, 0xB7, 0, COS_RECEIVE_DATA_INVALID },
		{ kValueB, 0xB7, 3, COS_OK },
		{ kFirmware, 0xA9, 0, COS_OK },
		{ kFirmware, 0xA9, 127, COS_OK },
		{ kFirmware, 0xA9, 128, COS_RECEIVE_DATA_INVALID },
		{ kChipId, 0xFC, 0, COS_OK },
		{ kChipId, 0xFC, 32, COS_OK },
		{ kChipId, 0xFC, 33, COS_RECEIVE_DATA_INVALID },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(testing::Message() << std::hex << "command " << int(row.command)
						<< " length " << std::dec << row.length);
		// The next 0xA1/0xB7/... exchange gets this one scripted reply instead of the model's
		// answer.
		sim.script(row.command, { FpReply::ok(pattern(row.length, 0x41)) });
		_COSAPI_DevInfo info = filled();
		ASSERT_EQ(api.getDeviceInfo(handle(), nullptr, row.flags, &info), row.result);
		// A rejected length is found before anything is written, so the record stays all filler.
		if (row.result != COS_OK) {
			expectSameInfo(info, filled());
			continue;
		}
		switch (row.command) {
		case 0xA1:
			/* bytes 6..37 of 41 42 43 ...: 47 .. 66 */
			EXPECT_EQ(Bytes(info.pbSerialNumber, info.pbSerialNumber + 32), pattern(32, 0x47));
			break;
		// Both values come from the first reply byte, 0x41, even for a 3-byte reply.
		case 0xB7:
			EXPECT_EQ(info.moduleValueA, 0x41u);
			EXPECT_EQ(info.moduleValueB, 0x41u);
			break;
		case 0xA9:
			EXPECT_EQ(std::string(info.firmwareVersion),
				  std::string(reinterpret_cast<const char *>(pattern(row.length, 0x41).data()),
					      row.length));
			// The copied text is terminated right after its length; a 0-byte reply gives an empty
			// string.
			EXPECT_EQ(info.firmwareVersion[row.length], '\0');
			break;
		case 0xFC: {
			Bytes want = pattern(row.length, 0x41);
			// A short chip id is padded with 0xFF up to 32 bytes; 0 bytes gives all FF.
			want.resize(32, 0xFF);
			EXPECT_EQ(Bytes(info.chipId, info.chipId + 32), want);
			break;
		}
		}
	}
}

TEST_F(DeviceInfo, ProductIdNeedsSixtyFourBytes)
{
	start();
	// Two scripted replies are used by the two calls in turn.
	sim.script(0xA7, { FpReply::ok(pattern(63, 0x01)), FpReply::ok(pattern(64, 0xAB)) });
	_COSAPI_DevInfo info = filled();
	EXPECT_EQ(api.getDeviceInfo(handle(), nullptr, kProductId, &info), COS_RECEIVE_DATA_INVALID);
	// expectedInfo(0, 0) is plain filler, so a 63-byte reply leaves productId untouched.
	EXPECT_EQ(info.productId, expectedInfo(0, 0).productId);
	ASSERT_EQ(api.getDeviceInfo(handle(), nullptr, kProductId, &info), COS_OK);
	// The first two bytes of pattern(64, 0xAB) are AB AC, read high byte first as 0xABAC.
	EXPECT_EQ(info.productId, 0xABACu);
}

TEST_F(DeviceInfo, AFailedCommandKeepsTheFieldsOfTheCommandsBeforeIt)
{
	// A 33-byte chip id exceeds the 32-byte limit. Since FC comes last in A1, B7, FC, the serial
	// and value fields written before it stay in the record.
	sim.script(0xFC, { FpReply::ok(pattern(33, 0x00)) });
	_COSAPI_DevInfo info = filled();
	ASSERT_EQ(api.getDeviceInfo(handle(), nullptr, kSerial | kValueA | kChipId, &info),
		  COS_RECEIVE_DATA_INVALID);
	_COSAPI_DevInfo want = expectedInfo(kSerial | kValueA, 0);
	expectSameInfo(info, want);

	/* A failure stops the sequence: nothing after it is asked. */
	sim.script(0xB7, { FpReply::withStatus(0xE2) });
	const size_t m = mark();
	EXPECT_EQ(api.getDeviceInfo(handle(), nullptr, kSerial | kValueA | kChipId, &info),
		  COS_DEV_FP_COMMON_ERROR);
	EXPECT_EQ(commandsSince(m), (std::vector<uint8_t>{ 0xA1, 0xB7 }));
}

TEST_F(DeviceInfo, StatusesAndBrokenRepliesMapToTheirCodes)
{
	struct Row {
		const char *what;
		std::vector<FpReply> replies;
		COSRet result;
	};
	// Two damaged forms of an otherwise valid 38-byte reply: a wrong CRC, and a frame cut to 12
	// bytes.
	FpReply badCrc = FpReply::ok(pattern(38, 0));
	badCrc.badCrc = true;
	FpReply cut = FpReply::ok(pattern(38, 0));
	cut.cutTo = 12;
	std::vector<Row> rows;
	rows.push_back({ "status E7", { FpReply::withStatus(0xE7) }, COS_DEV_FP_NO_FINGER });
	// Status D1 with data counts as success, like 00.
	rows.push_back({ "status D1 is success", { FpReply::withStatus(0xD1, pattern(38, 0)) },
			 COS_OK });
	rows.push_back({ "status FC", { FpReply::withStatus(0xFC) }, COS_COMMAND_INVALID });
	rows.push_back({ "status FF", { FpReply::withStatus(0xFF) }, COS_COMMAND_CRC_ERROR });
	rows.push_back({ "status 42", { FpReply::withStatus(0x42) }, COS_UNKOWN });
	rows.push_back({ "no answer", { FpReply::silence() }, COS_DEV_TIMEOUT });
	// Three dropped replies are retried and the fourth attempt answers; four drops exhaust the
	// attempts and give COS_COMMUNICATE_FAIL.
	rows.push_back({ "dropped four times",
			 { FpReply::drop(), FpReply::drop(), FpReply::drop(), FpReply::drop() },
			 COS_COMMUNICATE_FAIL });
	rows.push_back({ "dropped three times, then answered",
			 { FpReply::drop(), FpReply::drop(), FpReply::drop(), FpReply::ok(pattern(38, 0)) },
			 COS_OK });
	rows.push_back({ "bad CRC", { badCrc }, COS_RECEIVE_DATA_INVALID });
	rows.push_back({ "cut short", { cut }, COS_RECEIVE_DATA_INVALID });
	rows.push_back({ "not a frame", { FpReply::rawBytes(ascii("garbage")) },
			 COS_RECEIVE_DATA_INVALID });
	for (Row &row : rows) {
		SCOPED_TRACE(row.what);
		sim.script(0xA1, row.replies);
		_COSAPI_DevInfo info = filled();
		EXPECT_EQ(api.getDeviceInfo(handle(), nullptr, kSerial, &info), row.result);
	}
}

TEST_F(DeviceInfo, ExchangesRunWithTheDeviceTimeOutOnAPrivateContext)
{
	// The context asks for a 128 ms timeout; it must neither be used nor modified.
	_cosDeviceContext ctx;
	std::memset(&ctx, 0, sizeof(ctx));
	ctx.hasTimeout = 1;
	ctx.timeout = 128;
	const _cosDeviceContext before = ctx;
	_COSAPI_DevInfo info = filled();
	ASSERT_EQ(api.getDeviceInfo(handle(), &ctx, 0x369818, &info), COS_OK);
	ASSERT_EQ(api.getDeviceInfo(handle(), nullptr, 0x369818, &info), COS_OK);
	const auto transfers = sim.transfers();
	ASSERT_FALSE(transfers.empty());
	// Every exchange, with the context or with null, ran with a 2000 ms timeout.
	for (const FpTransfer &t : transfers) {
		EXPECT_TRUE(t.hasTimeout);
		EXPECT_EQ(t.timeoutMs, 2000u);
	}
	EXPECT_EQ(std::memcmp(&ctx, &before, sizeof(ctx)), 0);
}

/* Random replies for every information command: any result, never a
 * crash or a write outside the record. */
TEST_F(DeviceInfo, RandomRepliesNeverBreakTheRecord)
{
	// Fixed seed, so a failing round is the same on every run.
	std::mt19937 rng(0x4D4F43u);
	const uint8_t commands[] = { 0xA1, 0xB7, 0xA7, 0xA9, 0xFC };
	start();
	for (int round = 0; round < 300; ++round) {
		for (uint8_t command : commands) {
			// Lengths 0 to 139 cover both sides of every length limit: 32, 38, 64 and 127.
			const size_t length = rng() % 140;
			Bytes data(length);
			for (auto &b : data)
				b = static_cast<unsigned char>(rng());
			// In about one reply out of four the status is a random byte instead of 00.
			FpReply reply = FpReply::withStatus(rng() % 4 ? 0x00 : static_cast<uint8_t>(rng()),
							    data);
			// Cases 0 to 2 damage the reply by cutting it, breaking its CRC or replacing it with
			// unframed bytes; five cases out of eight leave it whole.
			switch (rng() % 8) {
			case 0:
				reply.cutTo = rng() % 60;
				break;
			case 1:
				reply.badCrc = true;
				break;
			case 2:
				reply = FpReply::rawBytes(data);
				break;
			default:
				break;
			}
			sim.script(command, { reply });
		}
		// Canaries of 0x33 on both sides of the record detect any write outside it.
		struct Guarded {
			unsigned char before[64];
			_COSAPI_DevInfo info;
			unsigned char after[64];
		} g;
		std::memset(&g, 0x33, sizeof(g));
		const COSRet ret = api.getDeviceInfo(handle(), nullptr, 0x369818, &g.info);
		// The result must be COS_OK or a value with the top bit set.
		EXPECT_TRUE(ret == COS_OK || (ret & 0x80000000u)) << std::hex << ret;
		EXPECT_EQ(Bytes(g.before, g.before + 64), Bytes(64, 0x33));
		EXPECT_EQ(Bytes(g.after, g.after + 64), Bytes(64, 0x33));
		if (ret == COS_OK) {
			// On success the firmware text must end inside its 128-byte field.
			EXPECT_LT(std::strlen(g.info.firmwareVersion), 128u);
		}
	}
}

} /* namespace */
