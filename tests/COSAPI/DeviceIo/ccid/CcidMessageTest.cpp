/* The CCID message layer on its own: request headers, the checks on a
 * reply, the copy of its data, slot-change notifications, path cutting and
 * the libusb result map, against hand-written vectors. */
#include <gtest/gtest.h>

#include <libusb.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "COSAPI/DeviceIo/CCID.h"
#include "COSAPI/DeviceIo/CCIDInner.h"
#include "COSAPI/DeviceIo/CCIDMessage.h"
#include "CcidTestSupport.h"

namespace {

using ccidtest::Bytes;
using ccidtest::hex;
using namespace cosapi::ccid;

// Each header is written into a buffer pre-filled with 0xEE, so any byte the writer skips shows up
// as EE in the comparison. The length field is little-endian: 0x01020304 comes out as 04 03 02 01.
TEST(CcidMessage, HeadersOfTheFourRequests)
{
	struct Case {
		uint8_t type;
		uint32_t length;
		uint8_t sequence;
		const char *expected;
	};
	// The types are the CCID power-on, power-off, slot-status and block-transfer requests. The
	// header reads type, length, slot, sequence, then three zero bytes, and the sequence byte is
	// taken as given up to 0xFF.
	const Case cases[] = {
		{ 0x62, 0, 0, "62 00000000 00 00 00 0000" },
		{ 0x63, 0, 0x7F, "63 00000000 00 7F 00 0000" },
		{ 0x65, 0, 0xFF, "65 00000000 00 FF 00 0000" },
		{ 0x6F, 7, 1, "6F 07000000 00 01 00 0000" },
		{ 0x6F, 0x01020304, 2, "6F 04030201 00 02 00 0000" },
	};
	for (const Case &c : cases) {
		Bytes out(10, 0xEE);
		cosapi::ByteWriter writer(out.data(), out.size());
		ASSERT_TRUE(CCID_Inner_MakeHeader(writer, c.type, c.length, c.sequence));
		EXPECT_EQ(writer.size(), 10u);
		EXPECT_EQ(out, hex(c.expected)) << c.expected;
	}
	// Nine bytes is one short of a header. The call must fail and leave the writer's size at 0, so
	// a partial header never counts as written.
	Bytes small(9, 0);
	cosapi::ByteWriter tooSmall(small.data(), small.size());
	EXPECT_FALSE(CCID_Inner_MakeHeader(tooSmall, 0x62, 0, 0));
	EXPECT_EQ(tooSmall.size(), 0u);
}

TEST(CcidMessage, StatusMap)
{
	struct Case {
		const char *reply;
		DeviceIoRet expected;
	};
	// Byte 7 is the status and byte 8 the error. Per these vectors, a reply passes only when both
	// the status bits 0x40/0x80 and the error byte are clear, and the low card-presence bits (01)
	// alone still pass. Message types 80 and 81 are both accepted, and fewer than 10 bytes is
	// invalid whatever they hold.
	const Case cases[] = {
		{ "80 00000000 00 00 00 00 00", DEVIO_OK },
		{ "81 00000000 00 00 01 00 00", DEVIO_OK },             /* card inactive */
		{ "80 02000000 00 00 00 00 00 9000", DEVIO_OK },
		{ "80 00000000 00 00 42 FE 00", DEVIO_DEV_COMMAND_FAIL }, /* ICC mute */
		{ "80 00000000 00 00 00 05 00", DEVIO_DEV_COMMAND_FAIL }, /* error byte alone */
		{ "81 00000000 00 00 40 00 00", DEVIO_DEV_COMMAND_FAIL }, /* not supported */
		{ "80 00000000 00 00 80 01 00", DEVIO_DEV_COMMAND_FAIL }, /* time extension */
		{ "80 00000000 00 00 00 00", DEVIO_RECEIVE_DATA_INVALID }, /* 9 bytes */
		{ "80 00 00 00 00", DEVIO_RECEIVE_DATA_INVALID },
		{ "", DEVIO_RECEIVE_DATA_INVALID },
	};
	for (const Case &c : cases) {
		const Bytes reply = hex(c.reply);
		// An empty vector may hand out a null data(). Passing &dummy with size 0 tests the
		// short-reply path, not the null-pointer path checked below.
		const uint8_t dummy = 0;
		EXPECT_EQ(CCID_Inner_Ret_CCID2DeviceIo_Status(reply.empty() ? &dummy : reply.data(),
							      reply.size()),
			  c.expected)
			<< c.reply;
	}
	// A null reply with a nonzero length is an argument error rather than invalid data.
	EXPECT_EQ(CCID_Inner_Ret_CCID2DeviceIo_Status(nullptr, 10), DEVIO_ARGUMENTBAD);
}

TEST(CcidMessage, ReplyClassification)
{
	struct Case {
		const char *reply;
		uint8_t sequence;
		ReplyKind kind;
		DeviceIoRet result; /* for Final */
	};
	// Byte 5 is the slot and byte 6 the sequence. Status 80 or 81 in the top bits is a time
	// extension whatever the low bits. A sequence 1 to 127 behind the expected one, counted mod
	// 256, is stale: 0x05 - 0x86 = 0x7F is stale, while 0x05 - 0x85 = 0x80 and 0x05 - 0x06 = 0xFF
	// are treated as not yet sent.
	const Case cases[] = {
		{ "80 02000000 00 05 00 00 00 9000", 5, ReplyKind::Final, DEVIO_OK },
		{ "80 00000000 00 05 80 01 00", 5, ReplyKind::TimeExtension, 0 },
		{ "80 00000000 00 05 81 02 00", 5, ReplyKind::TimeExtension, 0 },
		{ "80 00000000 00 05 40 FE 00", 5, ReplyKind::Final, DEVIO_DEV_COMMAND_FAIL },
		/* Earlier messages: skipped, across the wrap too. */
		{ "80 02000000 00 04 00 00 00 9000", 5, ReplyKind::Stale, 0 },
		{ "80 02000000 00 FF 00 00 00 9000", 0, ReplyKind::Stale, 0 },
		{ "80 02000000 00 86 00 00 00 9000", 5, ReplyKind::Stale, 0 },
		/* A sequence number not yet sent, or a foreign slot: not ours. */
		{ "80 02000000 00 06 00 00 00 9000", 5, ReplyKind::Final, DEVIO_RECEIVE_DATA_INVALID },
		{ "80 02000000 00 85 00 00 00 9000", 5, ReplyKind::Final, DEVIO_RECEIVE_DATA_INVALID },
		{ "80 02000000 01 05 00 00 00 9000", 5, ReplyKind::Final, DEVIO_RECEIVE_DATA_INVALID },
		{ "80 00 00 00 00", 5, ReplyKind::Final, DEVIO_RECEIVE_DATA_INVALID },
	};
	for (const Case &c : cases) {
		const Bytes reply = hex(c.reply);
		// The sentinel shows whether a Final verdict really set the result. For the other kinds
		// the result is not checked.
		DeviceIoRet result = 0x12345678;
		const ReplyKind kind =
			CCID_Inner_ClassifyReply(reply.data(), reply.size(), c.sequence, result);
		EXPECT_EQ(static_cast<int>(kind), static_cast<int>(c.kind)) << c.reply;
		if (c.kind == ReplyKind::Final) {
			EXPECT_EQ(result, c.result) << c.reply;
		}
	}
	// A null reply still ends the wait as Final, with ARGUMENTBAD as its result.
	DeviceIoRet result = 0;
	EXPECT_EQ(static_cast<int>(CCID_Inner_ClassifyReply(nullptr, 10, 0, result)),
		  static_cast<int>(ReplyKind::Final));
	EXPECT_EQ(result, DEVIO_ARGUMENTBAD);
}

TEST(CcidMessage, ReplyDataCopy)
{
	// Length field 4, with data 11223344 starting right after the 10-byte header.
	const Bytes reply = hex("80 04000000 00 01 00 00 00 11223344");
	Bytes out(8, 0xEE);
	size_t length = out.size();
	ASSERT_EQ(CCID_Inner_CopyReplyData(reply.data(), reply.size(), out.data(), &length), DEVIO_OK);
	EXPECT_EQ(length, 4u);
	EXPECT_EQ(out, hex("11223344 EEEEEEEE"));

	/* Too small: the needed length comes back, nothing is written. */
	out.assign(8, 0xEE);
	// Asking for 3 of 4 bytes fails, reports the needed 4 and leaves every EE byte in place.
	length = 3;
	EXPECT_EQ(CCID_Inner_CopyReplyData(reply.data(), reply.size(), out.data(), &length),
		  DEVIO_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 4u);
	EXPECT_EQ(out, Bytes(8, 0xEE));

	/* No buffer: the length only. */
	length = 0;
	// A null buffer is a size query: it succeeds and only sets the length.
	EXPECT_EQ(CCID_Inner_CopyReplyData(reply.data(), reply.size(), nullptr, &length), DEVIO_OK);
	EXPECT_EQ(length, 4u);

	/* Bytes beyond the length field are not data. */
	const Bytes longer = hex("80 02000000 00 01 00 00 00 9000 AABB");
	// The length field (2) bounds the copy, so trailing AABB is ignored even though it was
	// received.
	length = out.size();
	ASSERT_EQ(CCID_Inner_CopyReplyData(longer.data(), longer.size(), out.data(), &length),
		  DEVIO_OK);
	EXPECT_EQ(length, 2u);

	/* A length field beyond the bytes received, up to the largest. */
	for (const char *shortOne : { "80 05000000 00 01 00 00 00 11223344",
				      "80 FFFFFFFF 00 01 00 00 00 11223344",
				      "80 00000080 00 01 00 00 00" }) {
		// The fields 5, 0xFFFFFFFF and 0x80000000 each exceed the bytes after the header (4, 4 and
		// 0). 0xFFFFFFFF wraps if added to 10 in 32 bits, and 0x80000000 is negative read as
		// signed. On refusal the length keeps its sentinel 77.
		const Bytes bad = hex(shortOne);
		length = 77;
		EXPECT_EQ(CCID_Inner_CopyReplyData(bad.data(), bad.size(), out.data(), &length),
			  DEVIO_RECEIVE_DATA_INVALID)
			<< shortOne;
		EXPECT_EQ(length, 77u);
	}
	// The length pointer is required even though the buffer may be null.
	EXPECT_EQ(CCID_Inner_CopyReplyData(reply.data(), reply.size(), out.data(), nullptr),
		  DEVIO_ARGUMENTBAD);
}

TEST(CcidMessage, SlotChangeNotifications)
{
	struct Case {
		const char *message;
		bool isNotification;
		std::vector<std::pair<unsigned, bool>> reports;
	};
	// After type 0x50, each slot has two bits, low to high: present, then changed, and only
	// changed slots are reported. 0x2E = 10 11 10 00 from slot 0 up gives slot 0 gone, slot 1
	// present, slot 2 gone. In "00 00 C0", bits 6-7 of the third byte are slot 11.
	const Case cases[] = {
		{ "50 03", true, { { 0, true } } },
		{ "50 02", true, { { 0, false } } },
		{ "50 01", true, {} },
		{ "50 00 08", true, { { 5, false } } },
		{ "50 FF", true, { { 0, true }, { 1, true }, { 2, true }, { 3, true } } },
		{ "50 2E", true, { { 0, false }, { 1, true }, { 2, false } } },
		{ "50 00 00 C0", true, { { 11, true } } },
		{ "50", false, {} },
		{ "51 03", false, {} },
		{ "", false, {} },
	};
	for (const Case &c : cases) {
		const Bytes message = hex(c.message);
		std::vector<std::pair<unsigned, bool>> seen;
		// Same reason as in StatusMap: the empty case must not arrive as a null pointer.
		const uint8_t dummy = 0;
		const bool decoded = CCID_Inner_DecodeSlotChange(
			message.empty() ? &dummy : message.data(), message.size(),
			[&](unsigned slot, bool present) { seen.emplace_back(slot, present); });
		EXPECT_EQ(decoded, c.isNotification) << c.message;
		EXPECT_EQ(seen, c.reports) << c.message;
	}
}

TEST(CcidMessage, PathsAreCutAfterTheThirdColon)
{
	struct Case {
		const char *path;
		DeviceIoRet result;
		const char *cut;
	};
	// The cut keeps everything up to and including the third colon. Fewer than three colons is a
	// parse failure, even when the fields are empty, as in "::".
	const Case cases[] = {
		{ "0001:0005:00:Reader A", DEVIO_OK, "0001:0005:00:" },
		{ "0001:0005:00:", DEVIO_OK, "0001:0005:00:" },
		{ "0001:0005:00:a:b:c", DEVIO_OK, "0001:0005:00:" },
		{ "0001:0005:00", DEVIO_DEVNAME_PARSE_FAIL, nullptr },
		{ "", DEVIO_DEVNAME_PARSE_FAIL, nullptr },
		{ "::", DEVIO_DEVNAME_PARSE_FAIL, nullptr },
		{ ":::", DEVIO_OK, ":::" },
	};
	for (const Case &c : cases) {
		char out[512];
		EXPECT_EQ(CCID_Inner_CutPath(c.path, out, sizeof(out)), c.result) << c.path;
		if (c.cut) {
			EXPECT_STREQ(out, c.cut);
		}
	}
	/* Only the first 511 characters count. */
	std::string longPath = std::string(600, 'x') + ":::";
	char out[512];
	EXPECT_EQ(CCID_Inner_CutPath(longPath.c_str(), out, sizeof(out)), DEVIO_DEVNAME_PARSE_FAIL);
	longPath = "1:2:3:" + std::string(600, 'y');
	EXPECT_EQ(CCID_Inner_CutPath(longPath.c_str(), out, sizeof(out)), DEVIO_OK);
	EXPECT_STREQ(out, "1:2:3:");

	char path[64];
	// Vendor and product print as four lowercase hex digits, the third value as two, then the name
	// follows unchanged.
	ASSERT_TRUE(CCID_Inner_MakePath(1, 0x25, 2, "Reader", path, sizeof(path)));
	EXPECT_STREQ(path, "0001:0025:02:Reader");
	ASSERT_TRUE(CCID_Inner_MakePath(0x12, 0xFF, 0x0A, "", path, sizeof(path)));
	EXPECT_STREQ(path, "0012:00ff:0a:");
	// "0001:0002:03:Reader" is 19 characters, so it needs 20 bytes with its terminator; 19 fails.
	EXPECT_FALSE(CCID_Inner_MakePath(1, 2, 3, "Reader", path, 19));
	EXPECT_TRUE(CCID_Inner_MakePath(1, 2, 3, "Reader", path, 20));
}

TEST(CcidMessage, LibusbResultMap)
{
	// Only 0 maps to OK. Positive values (1, 5000), the unnamed -13 past NOT_SUPPORTED, -100 below
	// OTHER, and the named NO_DEVICE, NOT_FOUND, OVERFLOW and PIPE all map to DEVIO_UNKOWN.
	const std::pair<int, DeviceIoRet> cases[] = {
		{ LIBUSB_SUCCESS, DEVIO_OK },
		{ LIBUSB_ERROR_IO, DEVIO_COMMUNICATE_FAIL },
		{ LIBUSB_ERROR_INVALID_PARAM, DEVIO_ARGUMENTBAD },
		{ LIBUSB_ERROR_ACCESS, DEVIO_PERMISSION_INVALID },
		{ LIBUSB_ERROR_NO_DEVICE, DEVIO_UNKOWN },
		{ LIBUSB_ERROR_NOT_FOUND, DEVIO_UNKOWN },
		{ LIBUSB_ERROR_BUSY, DEVIO_DEV_BUSY },
		{ LIBUSB_ERROR_TIMEOUT, DEVIO_TIMEOUT },
		{ LIBUSB_ERROR_OVERFLOW, DEVIO_UNKOWN },
		{ LIBUSB_ERROR_PIPE, DEVIO_UNKOWN },
		{ LIBUSB_ERROR_INTERRUPTED, DEVIO_DEV_COMMUNICATE_INTER },
		{ LIBUSB_ERROR_NO_MEM, DEVIO_HOST_MEMORY },
		{ LIBUSB_ERROR_NOT_SUPPORTED, DEVIO_CALL_NOT_SUPPORTED },
		{ -13, DEVIO_UNKOWN },
		{ LIBUSB_ERROR_OTHER, DEVIO_UNKOWN },
		{ -100, DEVIO_UNKOWN },
		{ 1, DEVIO_UNKOWN },
		{ 5000, DEVIO_UNKOWN },
	};
	for (const auto &c : cases)
		EXPECT_EQ(CCID_Inner_Ret_Libusb2DeviceIo(c.first), c.second) << c.first;
}

/* Random and mutated replies: every one gets a verdict from the documented
 * set, and the copy never reads past what was received (ASan watches). */
TEST(CcidMessage, FuzzedReplies)
{
	// A fixed seed makes every failing round repeat on the next run.
	std::mt19937 random(20240611);
	// A well-formed reply with sequence 7 and six data bytes, which the mutations start from.
	const Bytes seed = hex("80 06000000 00 07 00 00 00 6F 1A 84 01 90 00");
	for (int round = 0; round < 20000; ++round) {
		Bytes reply;
		// Odd rounds are wholly random, 0 to 39 bytes. Even rounds change 1 to 4 bytes of the seed
		// and then truncate it to anything from empty to full length.
		if (round % 2) {
			reply.resize(random() % 40);
			for (uint8_t &b : reply)
				b = static_cast<uint8_t>(random());
		} else {
			reply = seed;
			for (int flips = 1 + random() % 4; flips > 0; --flips)
				reply[random() % reply.size()] = static_cast<uint8_t>(random());
			reply.resize(random() % (reply.size() + 1));
		}
		/* Exactly the received bytes on the heap. */
		std::unique_ptr<uint8_t[]> exact(new uint8_t[reply.size()]);
		std::copy(reply.begin(), reply.end(), exact.get());

		DeviceIoRet result = 0;
		const ReplyKind kind =
			CCID_Inner_ClassifyReply(exact.get(), reply.size(), 7, result);
		// Stale and time-extension replies carry no verdict to check.
		if (kind != ReplyKind::Final)
			continue;
		ASSERT_TRUE(result == DEVIO_OK || result == DEVIO_RECEIVE_DATA_INVALID ||
			    result == DEVIO_DEV_COMMAND_FAIL)
			<< std::hex << result;
		if (result != DEVIO_OK)
			continue;
		uint8_t out[64];
		// The 64-byte buffer is smaller than some fuzzed length fields can claim, so
		// BUFFER_TOO_SMALL is an accepted outcome.
		size_t length = sizeof(out);
		const DeviceIoRet copied =
			CCID_Inner_CopyReplyData(exact.get(), reply.size(), out, &length);
		ASSERT_TRUE(copied == DEVIO_OK || copied == DEVIO_RECEIVE_DATA_INVALID ||
			    copied == DEVIO_BUFFER_TOO_SMALL);
		if (copied == DEVIO_OK) {
			// A successful copy must fit, with its header, inside the bytes actually received.
			ASSERT_LE(length + 10, reply.size());
		}
	}
}

} /* namespace */
