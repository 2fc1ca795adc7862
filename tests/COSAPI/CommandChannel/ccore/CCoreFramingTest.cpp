/* The secure-element framings alone: request bytes, reply reading and the
 * sets each framing refuses. */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../TestBytes.h"
#include "COSAPI/CommandChannel/CmdProtocal_CCore.h"
#include "COSAPI/CommandChannel/CmdProtocal_CCoreCryptStore.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCore.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCoreCryptStore.h"

namespace {

using channeltest::Bytes;
using channeltest::hex;

// Tests CmdProtocal_CCore and CmdProtocal_CCoreCryptStore without a device. The card framing
// writes APDUs in extended form and BinStream bytes unchanged. It reads replies into data and
// status word, and refuses other sets. The CryptStore framing refuses every set tried here and
// leaves the caller's buffer and length alone. This helper offers a 512-byte buffer filled with
// 0xEE and trims the result to the returned length, or to nothing on failure. replyData copies the
// response bytes up to the length the unwrap reported.
Bytes wrap(CmdProtocal &framing, ProtocalParam *param, const CmdSet &set, COSRet &ret)
{
	Bytes out(512, 0xEE);
	size_t length = out.size();
	ret = framing.wrapCmd(nullptr, param, &set, out.data(), &length);
	out.resize(ret == COS_OK ? length : 0);
	return out;
}

Bytes replyData(const CmdSet &set)
{
	return Bytes(set.getResponseData(), set.getResponseData() + set.getResponseLength());
}

TEST(CCoreFraming, ExtendedApduBytesPerForm)
{
	const Bytes data = hex("AABBCC");
	struct Case {
		const char *what;
		int form;
		Bytes expected;
	};
	// Lc always takes three bytes (00 00 03). Le takes three bytes (00 00 19) without data and two
	// (00 19) after data. A data pointer with length 0 still writes Lc 00 00 00, unlike case 1.
	const Case cases[] = {
		{ "case 1", 1, hex("80 20 00 00") },
		{ "case 2", 2, hex("80 20 00 00 000019") },
		{ "case 3", 3, hex("80 20 00 00 000003 AABBCC") },
		{ "case 4", 4, hex("80 20 00 00 000003 AABBCC 0019") },
		{ "case 3 without data", 5, hex("80 20 00 00 000000") },
	};
	CmdProtocal_CCore framing;
	ProtocalParam_CCore param;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		CmdSet_UKeyEx set;
		switch (c.form) {
		case 1: ASSERT_EQ(set.compose(0x80, 0x20, 0x00, 0x00), COS_OK); break;
		case 2: ASSERT_EQ(set.compose(0x80, 0x20, 0x00, 0x00, 25), COS_OK); break;
		case 3: ASSERT_EQ(set.compose(0x80, 0x20, 0x00, 0x00, data.data(), 3), COS_OK); break;
		case 4:
			ASSERT_EQ(set.compose(0x80, 0x20, 0x00, 0x00, data.data(), 3, 25), COS_OK);
			break;
		default: ASSERT_EQ(set.compose(0x80, 0x20, 0x00, 0x00, data.data(), 0), COS_OK); break;
		}
		COSRet ret = 0;
		EXPECT_EQ(wrap(framing, &param, set, ret), c.expected);
		EXPECT_EQ(ret, COS_OK);
	}
}

TEST(CCoreFraming, BinStreamGoesOutUnchangedAndLengthRules)
{
	CmdProtocal_CCore framing;
	ProtocalParam_CCore param;
	const Bytes raw = hex("00 A4 04 00 02 3F 00");
	CmdSet_BinStream set;
	ASSERT_EQ(set.compose(raw.data(), raw.size()), COS_OK);
	COSRet ret = 0;
	EXPECT_EQ(wrap(framing, &param, set, ret), raw);
	EXPECT_EQ(ret, COS_OK);

	// A null buffer reports the 7 bytes needed; one byte less is refused. A null length pointer or
	// a null set is a bad argument.
	size_t length = 0;
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &set, nullptr, &length), COS_OK);
	EXPECT_EQ(length, raw.size());
	Bytes small(raw.size() - 1);
	length = small.size();
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &set, small.data(), &length),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, &set, small.data(), nullptr), COS_ARGUMENTBAD);
	EXPECT_EQ(framing.wrapCmd(nullptr, &param, nullptr, small.data(), &length),
		  COS_ARGUMENTBAD);
}

TEST(CCoreFraming, ApduReplies)
{
	CmdProtocal_CCore framing;
	ProtocalParam_CCore param;
	struct Case {
		const char *what;
		Bytes reply;
		COSRet ret;
		uint16_t statusWord;
		Bytes data;
	};
	const Case cases[] = {
		{ "status only", hex("9000"), COS_OK, 0x9000, {} },
		{ "data and status", hex("0A0B 63C2"), COS_OK, 0x63C2, hex("0A0B") },
		{ "one byte", hex("90"), COS_RECEIVE_DATA_INVALID, 0, {} },
		{ "nothing", {}, COS_RECEIVE_DATA_INVALID, 0, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		CmdSet_UKeyEx reply;
		ASSERT_EQ(reply.resetInData(), COS_OK);
		// The empty case passes a non-null pointer, so the check that fires is the two-byte
		// minimum, not a null-argument check.
		const unsigned char none = 0;
		const unsigned char *in = c.reply.empty() ? &none : c.reply.data();
		EXPECT_EQ(framing.unwrapCmd(nullptr, &param, in, c.reply.size(), &reply), c.ret);
		// Failed unwraps must leave the status word of the freshly reset set at 0.
		EXPECT_EQ(reply.getStatusWord(), c.statusWord);
		if (c.ret == COS_OK) {
			EXPECT_EQ(replyData(reply), c.data);
		}
	}
}

TEST(CCoreFraming, ReplyLargerThanTheSetKeepsTheStatusWord)
{
	CmdProtocal_CCore framing;
	ProtocalParam_CCore param;
	CmdSet_UKeyEx reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	// A 2-byte limit against 3 data bytes fails with COS_BUFFER_TOO_SMALL, yet the status word
	// 9000 is still recorded.
	ASSERT_EQ(reply.setExpectedResponseLength(2), COS_OK);
	const Bytes in = hex("010203 9000");
	EXPECT_EQ(framing.unwrapCmd(nullptr, &param, in.data(), in.size(), &reply),
		  COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(reply.getStatusWord(), 0x9000);

	CmdSet_BinStream raw;
	ASSERT_EQ(raw.resetInData(), COS_OK);
	ASSERT_EQ(raw.setExpectedResponseLength(2), COS_OK);
	EXPECT_EQ(framing.unwrapCmd(nullptr, &param, in.data(), in.size(), &raw),
		  COS_BUFFER_TOO_SMALL);
	// resetInData clears the 2-byte limit, so the same 5 bytes, status word included, now fit
	// whole into BinStream.
	ASSERT_EQ(raw.resetInData(), COS_OK);
	EXPECT_EQ(framing.unwrapCmd(nullptr, &param, in.data(), in.size(), &raw), COS_OK);
	EXPECT_EQ(replyData(raw), in);
}

TEST(CCoreFraming, OtherSetsAreRefused)
{
	CmdProtocal_CCore card;
	ProtocalParam_CCore cardParam;
	CmdProtocal_CCoreCryptStore store;
	ProtocalParam_CCoreCryptStore storeParam;
	const unsigned char data[1] = { 0x11 };

	CmdSet_SModule module;
	CmdSet_UKey shortApdu;
	ASSERT_EQ(shortApdu.compose(0x00, 0x84, 0x00, 0x00, 8), COS_OK);
	CmdSet_UKeyEx extended;
	ASSERT_EQ(extended.compose(0x80, 0x8C, 0x00, 0x00, data, 1), COS_OK);
	CmdSet_BinStream raw;
	ASSERT_EQ(raw.compose(data, 1), COS_OK);

	COSRet ret = 0;
	// The card framing takes only extended APDU and BinStream sets. SModule and short UKey sets
	// are refused, and the helper returns them empty.
	EXPECT_TRUE(wrap(card, &cardParam, module, ret).empty());
	EXPECT_EQ(ret, COS_CMDSET_NOT_SUPPORT);
	EXPECT_TRUE(wrap(card, &cardParam, shortApdu, ret).empty());
	EXPECT_EQ(ret, COS_CMDSET_NOT_SUPPORT);
	EXPECT_EQ(card.unwrapCmd(nullptr, &cardParam, data, 1, &module), COS_CMDSET_NOT_SUPPORT);
	EXPECT_EQ(card.unwrapCmd(nullptr, &cardParam, data, 1, nullptr), COS_ARGUMENTBAD);

	for (const CmdSet *set : { static_cast<const CmdSet *>(&extended),
				   static_cast<const CmdSet *>(&raw),
				   static_cast<const CmdSet *>(&module) }) {
		SCOPED_TRACE(set->getName());
		Bytes out(16, 0xEE);
		size_t length = out.size();
		// Each refusal leaves length at 16 and all 16 bytes still 0xEE.
		EXPECT_EQ(store.wrapCmd(nullptr, &storeParam, set, out.data(), &length),
			  COS_CMDSET_NOT_SUPPORT);
		EXPECT_EQ(length, 16u);
		EXPECT_EQ(out, Bytes(16, 0xEE));
	}
	// With everything null, the argument check answers before the set type is looked at.
	EXPECT_EQ(store.wrapCmd(nullptr, &storeParam, nullptr, nullptr, nullptr), COS_ARGUMENTBAD);
	EXPECT_EQ(store.unwrapCmd(nullptr, &storeParam, data, 1, &extended),
		  COS_CMDSET_NOT_SUPPORT);
	EXPECT_EQ(store.unwrapCmd(nullptr, &storeParam, data, 1, nullptr), COS_ARGUMENTBAD);
}

} /* namespace */
