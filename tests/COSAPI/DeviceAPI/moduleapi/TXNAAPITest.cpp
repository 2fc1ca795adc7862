/* The TXNA per-finger API on the HID and vendor-class USB modules: what
 * each operation puts on the wire, the argument checks that come before any
 * I/O, the output rules of the readers, the finger-name field and the
 * multi-finger flag, and the armed channel. */
#include "ModuleRigs.h"

#include <cstring>
#include <functional>
#include <string>

namespace moduleapitest {
namespace {

// Builds an index-kind record for the per-finger calls. The value-initialisation zeroes every
// other field, so only the kind and the index differ between slots.
_COSAPI_FPRecord slot(uint64_t index)
{
	_COSAPI_FPRecord r{};
	r.kind = COSAPI_FPDATA_INDEX;
	r.index = index;
	return r;
}

// Runs on each transport given at the instantiation at the bottom. Every test gets a fresh API
// from the rig's request log, so marks taken inside one test count only that test's traffic.
class Txna : public ModuleTest
{
protected:
	void SetUp() override
	{
		ModuleTest::SetUp();
		// ASSERT in SetUp stops the test before any body runs with a null API.
		api = rig->txnaAPI();
		ASSERT_NE(api, nullptr);
	}

	/* The one request since the mark. */
	Bytes sentSince(size_t m)
	{
		// The EXPECT reports any call that sent zero requests or more than one. Returning an empty
		// body when nothing was sent makes the caller's comparison fail instead of reading past
		// the vector.
		const auto sent = rig->requestsSince(m);
		EXPECT_EQ(sent.size(), 1u);
		return sent.empty() ? Bytes() : sent[0].body;
	}

	std::unique_ptr<TXNAAPI> api;
};

TEST_P(Txna, WritersPutSlotAndDataOnTheWire)
{
	// Only the low byte of the index reaches the wire: 0x105 appears as 0x05 after the opcode in
	// the two checks below.
	const _COSAPI_FPRecord s = slot(0x105);
	const Bytes selfData = filled(32, 0x10);
	const Bytes tmpl = filled(700, 0x01);
	const Bytes hash = filled(32, 0xC0);

	size_t m = rig->mark();
	ASSERT_EQ(api->setSelfData(handle(), nullptr, selfData.data(), selfData.size()), COS_OK);
	// The self-data write carries no slot: opcode 0x50, then exactly the 32 data bytes.
	EXPECT_EQ(sentSince(m), cat({ 0x50 }, selfData));

	m = rig->mark();
	ASSERT_EQ(api->setTemplate(handle(), nullptr, &s, tmpl.data(), tmpl.size()), COS_OK);
	// The template write is opcode 0x51, the one-byte slot, then all 700 template bytes unchanged.
	EXPECT_EQ(sentSince(m), cat({ 0x51, 0x05 }, tmpl));

	m = rig->mark();
	ASSERT_EQ(api->setHash(handle(), nullptr, &s, hash.data(), hash.size()), COS_OK);
	EXPECT_EQ(sentSince(m), cat({ 0x53, 0x05 }, hash));

	m = rig->mark();
	// The flag is not sent as given: 1 becomes 0x55 and 0 becomes 0xFF, each after opcode 0xA6.
	ASSERT_EQ(api->setMultiFingerFlag(handle(), nullptr, 1), COS_OK);
	EXPECT_EQ(sentSince(m), (Bytes{ 0xA6, 0x55 }));
	m = rig->mark();
	ASSERT_EQ(api->setMultiFingerFlag(handle(), nullptr, 0), COS_OK);
	EXPECT_EQ(sentSince(m), (Bytes{ 0xA6, 0xFF }));

	/* A refused write is the module's mapped status. */
	sim().script(0x53, { FpReply::withStatus(0xE9) });
	// Status 0xE9 scripted for opcode 0x53 comes back as COS_DEV_STORAGE_ERROR. The empty
	// protocol-error list shows that the refusal still went through a well-formed exchange.
	EXPECT_EQ(api->setHash(handle(), nullptr, &s, hash.data(), hash.size()),
		  COS_DEV_STORAGE_ERROR);
	EXPECT_TRUE(sim().protocolErrors().empty());
}

TEST_P(Txna, FingerNameFillsItsFieldWithZeros)
{
	const _COSAPI_FPRecord s = slot(7);
	// 95 characters is the longest accepted name: 95 bytes plus one zero fill the 96-byte field
	// exactly. A 96-character name is refused in the argument test.
	const std::string longest(95, 'n');
	size_t m = rig->mark();
	ASSERT_EQ(api->setFingerName(handle(), nullptr, &s, longest.c_str()), COS_OK);
	Bytes expected = { 0x55, 0x07 };
	expected.insert(expected.end(), longest.begin(), longest.end());
	expected.push_back(0x00);
	EXPECT_EQ(sentSince(m), expected);

	m = rig->mark();
	ASSERT_EQ(api->setFingerName(handle(), nullptr, &s, "Li"), COS_OK);
	Bytes shortName = { 0x55, 0x07, 'L', 'i' };
	// "Li" takes 2 of the 96 field bytes, and the other 94 are zeros after opcode 0x55 and slot
	// 0x07.
	shortName.resize(2 + 96, 0x00);
	EXPECT_EQ(sentSince(m), shortName);

	m = rig->mark();
	ASSERT_EQ(api->setFingerName(handle(), nullptr, &s, ""), COS_OK);
	Bytes empty = { 0x55, 0x07 };
	// An empty name still sends the full field, all 96 bytes zero.
	empty.resize(2 + 96, 0x00);
	EXPECT_EQ(sentSince(m), empty);
}

// One refused call: a label for the failure message, the result it must give, and the call itself
// applied to a given API and handle.
struct Refusal {
	const char *what;
	COSRet expected;
	std::function<COSRet(TXNAAPI &, void *)> call;
};

TEST_P(Txna, ArgumentsAreCheckedBeforeAnythingIsSent)
{
	const _COSAPI_FPRecord s = slot(1);
	// A record of the data kind is passed where an index record is required, for the "kind 2"
	// cases.
	_COSAPI_FPRecord data{};
	unsigned char bytes[40] = {};
	data.kind = COSAPI_FPDATA_DATA;
	data.data = bytes;
	data.length = sizeof(bytes);
	const std::string tooLong(96, 'x');
	// Starts at 40, the buffer size. The loop checks that no refused reader touched the length it
	// was given.
	size_t length = sizeof(bytes);

	// Every case has a null pointer, a bad length, a data-kind record or an empty input. Each must
	// be refused locally with the listed code.
	const std::vector<Refusal> cases = {
		{ "self data null", COS_ARGUMENTBAD,
		  [&](TXNAAPI &a, void *h) { return a.setSelfData(h, nullptr, nullptr, 32); } },
		{ "self data null, bad length", COS_ARGUMENTBAD,
		  [&](TXNAAPI &a, void *h) { return a.setSelfData(h, nullptr, nullptr, 31); } },
		{ "self data 31", COS_DATA_LEN_ERROR,
		  [&](TXNAAPI &a, void *h) { return a.setSelfData(h, nullptr, bytes, 31); } },
		{ "self data 33", COS_DATA_LEN_ERROR,
		  [&](TXNAAPI &a, void *h) { return a.setSelfData(h, nullptr, bytes, 33); } },
		{ "template kind 2", COS_ARGUMENTBAD,
		  [&](TXNAAPI &a, void *h) { return a.setTemplate(h, nullptr, &data, bytes, 8); } },
		{ "template no record", COS_ARGUMENTBAD,
		  [&](TXNAAPI &a, void *h) { return a.setTemplate(h, nullptr, nullptr, bytes, 8); } },
		{ "template no data", COS_ARGUMENTBAD,
		  [&](TXNAAPI &a, void *h) { return a.setTemplate(h, nullptr, &s, nullptr, 8); } },
		{ "template empty", COS_ARGUMENTBAD,
		  [&](TXNAAPI &a, void *h) { return a.setTemplate(h, nullptr, &s, bytes, 0); } },
		{ "get template kind 2", COS_ARGUMENTBAD,
		  [&](TXNAAPI &a, void *h) { return a.getTemplate(h, nullptr, &data, bytes, &length); } },
		{ "get template no length", COS_ARGUMENTBAD,
		  [&](TXNAAPI &a, void *h) { return a.getTemplate(h, nullptr, &s, bytes, nullptr); } },
		{ "hash no data", COS_ARGUMENTBAD,
		  [&](TXNAAPI &a, void *h) { return a.setHash(h, nullptr, &s, nullptr, 32); } },
		{ "hash 31", COS_DATA_LEN_ERROR,
		  [&](TXNAAPI &a, void *h) { return a.setHash(h, nullptr, &s, bytes, 31); } },
		{ "hash kind 2", COS_ARGUMENTBAD,
		  [&](TXNAAPI &a, void *h) { return a.setHash(h, nullptr, &data, bytes, 32); } },
		{ "get hash no record", COS_ARGUMENTBAD,
		  [&](TXNAAPI &a, void *h) { return a.getHash(h, nullptr, nullptr, bytes, &length); } },
		{ "name 96", COS_DATA_LEN_ERROR,
		  [&](TXNAAPI &a, void *h) { return a.setFingerName(h, nullptr, &s, tooLong.c_str()); } },
		{ "name null", COS_ARGUMENTBAD,
		  [&](TXNAAPI &a, void *h) { return a.setFingerName(h, nullptr, &s, nullptr); } },
		{ "get name no length", COS_ARGUMENTBAD,
		  [&](TXNAAPI &a, void *h) {
			  // The cast is needed because the name reader takes a char buffer and bytes is
			  // unsigned char.
			  return a.getFingerName(h, nullptr, &s, reinterpret_cast<char *>(bytes), nullptr);
		  } },
		{ "fido empty", COS_ARGUMENTBAD,
		  [&](TXNAAPI &a, void *h) { return a.sendFidoCommand(h, nullptr, bytes, 0, bytes, &length); } },
		{ "fido null", COS_ARGUMENTBAD,
		  [&](TXNAAPI &a, void *h) { return a.sendFidoCommand(h, nullptr, nullptr, 4, bytes, &length); } },
		{ "fido no length", COS_ARGUMENTBAD,
		  [&](TXNAAPI &a, void *h) { return a.sendFidoCommand(h, nullptr, bytes, 4, bytes, nullptr); } },
		{ "flag null", COS_ARGUMENTBAD,
		  [&](TXNAAPI &a, void *h) { return a.getMultiFingerFlag(h, nullptr, nullptr); } },
	};
	for (const Refusal &c : cases) {
		// The label is streamed into the failure message so that a failing row names itself.
		EXPECT_EQ(c.call(*api, handle()), c.expected) << c.what;
		EXPECT_EQ(length, sizeof(bytes)) << c.what;
	}
	// A mark still at zero means no request was recorded for any of the refused calls.
	EXPECT_EQ(rig->mark(), 0u);

	/* Without an adapter the object check comes before the arguments. */
	auto bare = rig->txnaAPI(false);
	// Each case, including those with bad arguments, gives COS_BASEAPI_INVALID here.
	for (const Refusal &c : cases)
		EXPECT_EQ(c.call(*bare, handle()), COS_BASEAPI_INVALID) << c.what;
	// The flag writer has no argument to refuse, so it is checked alone for the missing-adapter
	// result.
	EXPECT_EQ(bare->setMultiFingerFlag(handle(), nullptr, 1), COS_BASEAPI_INVALID);
	EXPECT_EQ(rig->mark(), 0u);
}

TEST_P(Txna, ReadersHandBackTheReplyByTheOutputRule)
{
	const _COSAPI_FPRecord s = slot(0x203);
	const Bytes tmpl = filled(300, 0x20);
	// Four replies are queued for the four getTemplate calls below, in order. The last one carries
	// status 0xE7 along with 300 bytes of data.
	sim().script(0x52, { FpReply::ok(tmpl), FpReply::ok(tmpl), FpReply::ok(tmpl),
			     FpReply::withStatus(0xE7, tmpl) });

	size_t length = 0;
	size_t m = rig->mark();
	// A null buffer is a size query: the request is still sent and length becomes the reply size,
	// 300.
	ASSERT_EQ(api->getTemplate(handle(), nullptr, &s, nullptr, &length), COS_OK);
	EXPECT_EQ(length, tmpl.size());
	EXPECT_EQ(sentSince(m), (Bytes{ 0x52, 0x03 }));

	Bytes out(299, 0xEE);
	length = out.size();
	// A 299-byte buffer is one short of 300: the call fails, length keeps the caller's 299 rather
	// than the needed size, and nothing is copied.
	EXPECT_EQ(api->getTemplate(handle(), nullptr, &s, out.data(), &length), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 299u);
	EXPECT_EQ(out, Bytes(299, 0xEE));

	out.assign(512, 0xEE);
	length = out.size();
	// A 512-byte buffer takes the 300 bytes, and length shrinks to 300.
	ASSERT_EQ(api->getTemplate(handle(), nullptr, &s, out.data(), &length), COS_OK);
	ASSERT_EQ(length, tmpl.size());
	EXPECT_EQ(Bytes(out.begin(), out.begin() + 300), tmpl);

	out.assign(512, 0xEE);
	length = out.size();
	// A non-zero status maps to its error even though the reply carried data. Neither length nor
	// buffer is written.
	EXPECT_EQ(api->getTemplate(handle(), nullptr, &s, out.data(), &length),
		  COS_DEV_FP_NO_FINGER);
	EXPECT_EQ(length, 512u);
	EXPECT_EQ(out, Bytes(512, 0xEE));

	const Bytes hash = filled(32, 0x70);
	sim().script(0x54, { FpReply::ok(hash) });
	out.assign(32, 0);
	length = out.size();
	m = rig->mark();
	// The hash read is opcode 0x54 with slot byte 0x03, taken from 0x203.
	ASSERT_EQ(api->getHash(handle(), nullptr, &s, out.data(), &length), COS_OK);
	EXPECT_EQ(out, hash);
	EXPECT_EQ(sentSince(m), (Bytes{ 0x54, 0x03 }));

	const Bytes fido = { 0x83, 0x00, 0x01, 0x04 };
	const Bytes fidoReply = { 0x83, 0x00, 0x02, 0x90, 0x00 };
	sim().script(0x5F, { FpReply::ok(fidoReply) });
	out.assign(8, 0);
	length = out.size();
	m = rig->mark();
	// The FIDO bytes go after opcode 0x5F unchanged. The 5-byte reply fits the 8-byte buffer, and
	// length becomes 5.
	ASSERT_EQ(api->sendFidoCommand(handle(), nullptr, fido.data(), fido.size(), out.data(), &length),
		  COS_OK);
	// The cast gives the iterator offset a signed type.
	EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(length)), fidoReply);
	EXPECT_EQ(sentSince(m), cat({ 0x5F }, fido));
}

TEST_P(Txna, FingerNameIsReadUpToItsZero)
{
	const _COSAPI_FPRecord s = slot(2);
	// The name ends at the first zero. "xy" and the later zeros after it are never part of the
	// result.
	const Bytes reply = { 'a', 'b', 0x00, 'x', 'y', 0x00, 0x00 };
	sim().script(0x56, { FpReply::ok(reply), FpReply::ok(reply), FpReply::ok(reply) });

	size_t length = 0;
	size_t m = rig->mark();
	// The size query counts the terminating zero: "ab" plus zero is 3.
	ASSERT_EQ(api->getFingerName(handle(), nullptr, &s, nullptr, &length), COS_OK);
	EXPECT_EQ(length, 3u);
	EXPECT_EQ(sentSince(m), (Bytes{ 0x56, 0x02 }));

	char name[8];
	std::memset(name, '#', sizeof(name));
	length = 2;
	// A buffer of 2 is one short of 3: refused, length kept at 2, and the first byte still '#'.
	EXPECT_EQ(api->getFingerName(handle(), nullptr, &s, name, &length), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 2u);
	EXPECT_EQ(name[0], '#');

	length = 3; /* exactly the name and its zero */
	ASSERT_EQ(api->getFingerName(handle(), nullptr, &s, name, &length), COS_OK);
	EXPECT_EQ(length, 3u);
	EXPECT_EQ(std::string(name, 3), std::string("ab\0", 3));
	// Only the three counted bytes are written. The fourth byte keeps its '#' although the reply
	// was longer.
	EXPECT_EQ(name[3], '#');

	/* A name that fills the reply without a zero is taken whole. */
	sim().script(0x56, { FpReply::ok({ 'x', 'y', 'z' }), FpReply::ok() });
	// A reply of "xyz" with no zero gives length 4, because a zero is appended after the three
	// bytes.
	length = sizeof(name);
	ASSERT_EQ(api->getFingerName(handle(), nullptr, &s, name, &length), COS_OK);
	EXPECT_EQ(length, 4u);
	EXPECT_STREQ(name, "xyz");
	length = sizeof(name);
	ASSERT_EQ(api->getFingerName(handle(), nullptr, &s, name, &length), COS_OK);
	// An empty reply gives a one-byte result, just the zero.
	EXPECT_EQ(length, 1u);
	EXPECT_EQ(name[0], '\0');
}

TEST_P(Txna, MultiFingerFlagIsOnOnlyFor0x55)
{
	// Four replies for the four reads: a single 0x55 gives 1, a single 0x01 gives 0, a two-byte
	// reply starting 0xFF gives 0, and an empty reply is an error.
	sim().script(0xA5, { FpReply::ok({ 0x55 }), FpReply::ok({ 0x01 }), FpReply::ok({ 0xFF, 0x55 }),
			     FpReply::ok() });
	unsigned char flag = 7;
	size_t m = rig->mark();
	ASSERT_EQ(api->getMultiFingerFlag(handle(), nullptr, &flag), COS_OK);
	EXPECT_EQ(flag, 1);
	// The flag read is the bare opcode 0xA5, with no slot.
	EXPECT_EQ(sentSince(m), Bytes{ 0xA5 });
	ASSERT_EQ(api->getMultiFingerFlag(handle(), nullptr, &flag), COS_OK);
	EXPECT_EQ(flag, 0);
	ASSERT_EQ(api->getMultiFingerFlag(handle(), nullptr, &flag), COS_OK);
	EXPECT_EQ(flag, 0);
	// The sentinel is reset so the check after the failing read shows the output left untouched.
	flag = 7;
	EXPECT_EQ(api->getMultiFingerFlag(handle(), nullptr, &flag), COS_RECEIVE_DATA_INVALID);
	EXPECT_EQ(flag, 7);
}

TEST_P(Txna, ArmedChannelCarriesTheCommandsEncrypted)
{
	const Bytes key = filled(16, 0x31), iv = filled(16, 0x91);
	// Arms the channel with a 16-byte key and a 16-byte IV. The requests that follow must be
	// encrypted.
	rig->arm(key, iv);
	const _COSAPI_FPRecord s = slot(9);
	const Bytes hash = filled(32, 0x01);
	sim().script(0x54, { FpReply::ok(hash) });

	const size_t m = rig->mark();
	ASSERT_EQ(api->setHash(handle(), nullptr, &s, hash.data(), hash.size()), COS_OK);
	unsigned char out[32];
	size_t length = sizeof(out);
	ASSERT_EQ(api->getHash(handle(), nullptr, &s, out, &length), COS_OK);
	EXPECT_EQ(Bytes(out, out + length), hash);
	const auto sent = rig->requestsSince(m);
	// Both the write and the read are flagged encrypted. The first request's body still equals the
	// plain command, so the rig records bodies as they were before encryption.
	ASSERT_EQ(sent.size(), 2u);
	for (const FpRequest &r : sent)
		EXPECT_TRUE(r.encrypted);
	EXPECT_EQ(sent[0].body, cat({ 0x53, 0x09 }, hash));
	EXPECT_TRUE(sim().protocolErrors().empty());
}

// Every test runs once per transport, and paramName gives each instance its name.
INSTANTIATE_TEST_SUITE_P(Transports, Txna, ::testing::Values(Transport::Wbf, Transport::Hid),
			 paramName);

} /* namespace */
} /* namespace moduleapitest */
