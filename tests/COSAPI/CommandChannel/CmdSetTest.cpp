/*
 * Checks the command-set records on their own, apart from any framing. Each set in the list
 * reports a fixed name and starts without a response buffer. resetInData gives it one,
 * deliverResponse copies a reply into it, and compose stores the fields a framing reads later. The
 * APDU sets are serialized in all four APDU cases and at the edges of their length fields, through
 * a helper that first asks for the size with a null buffer and then writes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_LockModule.h"
#include "COSAPI/CommandChannel/CmdSet_LockModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_PureBinStream.h"
#include "COSAPI/CommandChannel/CmdSet_QXW.h"
#include "COSAPI/CommandChannel/CmdSet_RWBBinCmd.h"
#include "COSAPI/CommandChannel/CmdSet_RWBTextCmd.h"
#include "COSAPI/CommandChannel/CmdSet_Reader.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_Simplest.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx2.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx_LittleEndian.h"
#include "COSAPI/CommandChannel/CmdSet_UartUKeyEx.h"
#include "COSAPI/CommandChannel/CmdSet_Velaro.h"

namespace {

using Bytes = std::vector<unsigned char>;

TEST(CmdSet, NamesAreTheSetIdentity)
{
	// A std::unique_ptr cannot be copied out of a braced initializer list, so the vector is filled
	// with emplace_back inside an immediately called lambda.
	const std::vector<std::pair<std::unique_ptr<CmdSet>, std::string>> sets = [] {
		std::vector<std::pair<std::unique_ptr<CmdSet>, std::string>> v;
		v.emplace_back(std::make_unique<CmdSet_Velaro>(), "CMDSET_VELARO");
		v.emplace_back(std::make_unique<CmdSet_BinStream>(), "CMDSET_BINSTREAM");
		v.emplace_back(std::make_unique<CmdSet_LockModule>(), "CMDSET_LOCKMODULE");
		v.emplace_back(std::make_unique<CmdSet_LockModuleBin>(), "CMDSET_LOCKMODULEBIN");
		v.emplace_back(std::make_unique<CmdSet_PureBinStream>(), "CMDSET_PUREBINSTREAM");
		v.emplace_back(std::make_unique<CmdSet_Reader>(), "CMDSET_READER");
		v.emplace_back(std::make_unique<CmdSet_SModule>(), "CMDSET_SMODULE");
		v.emplace_back(std::make_unique<CmdSet_SModuleBin>(), "CMDSET_SMODULEBIN");
		v.emplace_back(std::make_unique<CmdSet_Simplest>(), "CMDSET_SIMPLEST");
		v.emplace_back(std::make_unique<CmdSet_QXW>(), "CMDSET_QXW");
		v.emplace_back(std::make_unique<CmdSet_RWBBinCmd>(), "CMDSET_RWBBINCMD");
		v.emplace_back(std::make_unique<CmdSet_RWBTextCmd>(), "CMDSET_RWBTEXTCMD");
		v.emplace_back(std::make_unique<CmdSet_UKey>(), "CMDSET_UKEY");
		v.emplace_back(std::make_unique<CmdSet_UKeyEx>(), "CMDSET_UKEYEX");
		v.emplace_back(std::make_unique<CmdSet_UKeyEx2>(), "CMDSET_UKEYEX2");
		v.emplace_back(std::make_unique<CmdSet_UKeyEx_LittleEndian>(),
			       "CMDSET_UKEYEX_LITTLEENDIAN");
		v.emplace_back(std::make_unique<CmdSet_UartUKeyEx>(), "CMDSET_UARTUKEYEX");
		v.emplace_back(std::make_unique<CmdSet_UKeyBin>(), "CMDSET_UKEYBIN");
		return v;
	}();
	for (const auto &[set, name] : sets) {
		EXPECT_EQ(set->getName(), name);
		// A fresh set has no buffer and a zero length until resetInData is called.
		EXPECT_FALSE(set->hasResponseBuffer()) << name;
		EXPECT_EQ(set->getResponseLength(), 0u) << name;
	}
}

TEST(CmdSet, ResetInDataKeepsOneBuffer)
{
	CmdSet_SModule reply;
	EXPECT_EQ(reply.resetInData(), 0u);
	const unsigned char *first = reply.getResponseData();
	ASSERT_NE(first, nullptr);
	// After a reset, the response length reports the full buffer capacity.
	EXPECT_EQ(reply.getResponseLength(), 102400u);

	const unsigned char data[3] = { 1, 2, 3 };
	EXPECT_EQ(reply.deliverResponse(data, 3), 0u);
	EXPECT_EQ(reply.getResponseLength(), 3u);
	EXPECT_EQ(reply.resetInData(), 0u);
	// A second reset keeps the same buffer and sets the length back to the capacity.
	EXPECT_EQ(reply.getResponseData(), first);
	EXPECT_EQ(reply.getResponseLength(), 102400u);
}

TEST(CmdSet, ANewResponseBufferHoldsNoEarlierReply)
{
	/* Records come and go around every exchange; their buffers may be
	 * used again, but never with an earlier reply's bytes in them. */
	const Bytes earlier(5000, 0x5C);
	// Fills records' buffers with 0x5C and releases them, so that a later record could be handed
	// one of them.
	for (int i = 0; i < 3; ++i) {
		CmdSet_SModule a, b;
		a.resetInData();
		b.resetInData();
		ASSERT_EQ(a.deliverResponse(earlier.data(), earlier.size()), 0u);
		ASSERT_EQ(b.deliverResponse(earlier.data(), earlier.size()), 0u);
	}
	for (int i = 0; i < 2; ++i) {
		CmdSet_SModule reply;
		reply.resetInData();
		const Bytes now(16, 0x11);
		ASSERT_EQ(reply.deliverResponse(now.data(), now.size()), 0u);
		const unsigned char *p = reply.getResponseData();
		EXPECT_EQ(Bytes(p, p + now.size()), now);
		const Bytes rest(p + now.size(), p + CmdSet::kResponseCapacity);
		// Every byte from the 16 delivered ones up to the capacity must be zero.
		EXPECT_EQ(rest, Bytes(CmdSet::kResponseCapacity - now.size(), 0));
	}
}

TEST(CmdSet, DeliveryRule)
{
	const Bytes data(10, 0xAB);

	/* Without a buffer only the length is recorded. */
	CmdSet_BinStream bare;
	EXPECT_EQ(bare.deliverResponse(data.data(), data.size()), 0u);
	EXPECT_EQ(bare.getResponseLength(), 10u);
	EXPECT_EQ(bare.getResponseData(), nullptr);

	/* A fitting reply is copied; a longer one delivers nothing. */
	CmdSet_BinStream reply;
	reply.resetInData();
	EXPECT_EQ(reply.deliverResponse(data.data(), data.size()), 0u);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + 10), data);
	const Bytes more(11, 0xCD);
	// The last delivery's 10 bytes now bound the next one, so 11 bytes are refused and both the
	// length and the held bytes stay as they were.
	EXPECT_EQ(reply.deliverResponse(more.data(), more.size()), 0x80000008u);
	EXPECT_EQ(reply.getResponseLength(), 10u);
	EXPECT_EQ(reply.getResponseData()[0], 0xAB);
}

TEST(CmdSet, ComposeArgumentRules)
{
	const unsigned char d[2] = { 5, 6 };

	/* Data and length together or both left out. */
	CmdSet_SModule sm;
	EXPECT_EQ(sm.compose(0xB1, nullptr, 0), 0u);
	EXPECT_EQ(sm.compose(0xB2, d, 0), 0x80000002u);
	EXPECT_EQ(sm.compose(0xB3, nullptr, 2), 0x80000002u);
	// Data with a zero length, or a length with no data, is refused, and a refused compose keeps
	// the earlier command B1.
	EXPECT_EQ(sm.getCommand(), 0xB1);
	EXPECT_EQ(sm.compose(0xB4, d, 2), 0u);
	// compose keeps the caller's pointer rather than a copy of the data.
	EXPECT_EQ(sm.getData(), d);
	EXPECT_EQ(sm.getDataLength(), 2u);

	CmdSet_Velaro velaro;
	EXPECT_EQ(velaro.compose(1, d, 0), 0x80000002u);
	CmdSet_Reader reader;
	EXPECT_EQ(reader.compose(1, 2, 3, nullptr, 1), 0x80000002u);
	EXPECT_EQ(reader.compose(1, 2, 3, d, 2), 0u);
	EXPECT_EQ(reader.getP2(), 3);

	/* Byte streams: only a length without data is refused. */
	CmdSet_BinStream bin;
	// Byte streams accept data with a zero length and an empty null stream; only a length without
	// data is refused.
	EXPECT_EQ(bin.compose(d, 0), 0u);
	EXPECT_EQ(bin.compose(nullptr, 0), 0u);
	EXPECT_EQ(bin.compose(nullptr, 1), 0x80000002u);
	CmdSet_SModuleBin smb;
	EXPECT_EQ(smb.compose(nullptr, 4), 0x80000002u);
	CmdSet_RWBTextCmd text;
	EXPECT_EQ(text.compose(d, 2), 0u);
	EXPECT_EQ(text.compose(nullptr, 0), 0u);
	EXPECT_EQ(text.compose(nullptr, 2), 0x80000002u);
	CmdSet_RWBBinCmd rwbBin;
	EXPECT_EQ(rwbBin.compose(d, 0), 0u);
	EXPECT_EQ(rwbBin.compose(nullptr, 2), 0x80000002u);

	CmdSet_QXW qxw;
	// In the first pair, null data with length 99 is accepted; in the second pair, null data with
	// length 3 is refused.
	EXPECT_EQ(qxw.compose(0x10, nullptr, 99, nullptr, 0), 0u);
	EXPECT_EQ(qxw.compose(0x10, nullptr, 0, nullptr, 3), 0x80000002u);
}

TEST(CmdSet, SimplestForms)
{
	const unsigned char d[2] = { 5, 6 };
	CmdSet_Simplest s;
	EXPECT_EQ(s.compose(0x20, d, 2), 0u);
	EXPECT_EQ(s.getForm(), 1);
	// Form 1 carries data, form 2 carries a value in place of a length, and form 3 carries only
	// the command.
	EXPECT_EQ(s.compose(0x21, 0x1234u), 0u);
	EXPECT_EQ(s.getForm(), 2);
	EXPECT_EQ(s.getLengthOrValue(), 0x1234u);
	EXPECT_EQ(s.getData(), d); /* kept, the form makes the framing ignore it */
	EXPECT_EQ(s.compose(0x22), 0u);
	EXPECT_EQ(s.getForm(), 3);
	EXPECT_EQ(s.getCommand(), 0x22);
	EXPECT_EQ(s.compose(0x23, nullptr, 1), 0x80000002u);
	// The refused compose leaves form 3 in place.
	EXPECT_EQ(s.getForm(), 3);
}

TEST(CmdSet, LockModulePackage)
{
	const unsigned char address[4] = { 0xFF, 0xFE, 0xFD, 0xFC };
	const unsigned char data[3] = { 7, 8, 9 };
	CmdSet_LockModule p;
	EXPECT_EQ(p.compose_package(PACKAGE_COMMAND, address, 0x01, data, 3), 0u);
	EXPECT_EQ(p.getPackageType(), PACKAGE_COMMAND);
	EXPECT_EQ(p.getAddress()[0], 0xFF);
	EXPECT_EQ(p.getAddress()[3], 0xFC);
	EXPECT_EQ(p.getPackageData(), Bytes(data, data + 3));

	/* A null address changes nothing. */
	EXPECT_EQ(p.compose_package(PACKAGE_DATA, nullptr, 0x02, nullptr, 0), 0x80000002u);
	EXPECT_EQ(p.getPackageType(), PACKAGE_COMMAND);
	EXPECT_EQ(p.getCode(), 0x01);
	EXPECT_EQ(p.getPackageData().size(), 3u);

	/* The data is a copy; no data leaves it empty. */
	EXPECT_EQ(p.compose_package(PACKAGE_ACK, address, 0x00, data, 0), 0u);
	EXPECT_TRUE(p.getPackageData().empty());
}

Bytes serialized(const CmdSetApdu &set)
{
	size_t length = 0;
	// The first call, with a null buffer, reports the size; the second writes and must report the
	// same size.
	EXPECT_EQ(set.serialize(nullptr, &length), 0u);
	Bytes out(length);
	EXPECT_EQ(set.serialize(out.data(), &length), 0u);
	EXPECT_EQ(length, out.size());
	return out;
}

/* Each APDU case in each layout, written out by hand. */
TEST(CmdSetApdu, LayoutsPerCase)
{
	const unsigned char d[3] = { 0xAA, 0xBB, 0xCC };
	struct Case {
		int apduCase;
		size_t le;
		Bytes shortForm, extended, noMarker, littleEndian;
	};
	// Short form uses one-byte Lc and Le. Extended puts a 00 marker before two-byte big-endian
	// lengths, and Le after Lc gets no second marker. No-marker writes the two-byte fields bare.
	// Little-endian keeps the marker but puts the low byte first.
	const std::vector<Case> cases = {
		{ 1, 0, { 0x80, 0xF1, 0x01, 0x02 }, { 0x80, 0xF1, 0x01, 0x02 },
		  { 0x80, 0xF1, 0x01, 0x02 }, { 0x80, 0xF1, 0x01, 0x02 } },
		{ 2, 0x19, { 0x80, 0xF1, 0x01, 0x02, 0x19 }, { 0x80, 0xF1, 0x01, 0x02, 0x00, 0x00, 0x19 },
		  { 0x80, 0xF1, 0x01, 0x02, 0x00, 0x19 }, { 0x80, 0xF1, 0x01, 0x02, 0x00, 0x19, 0x00 } },
		{ 3, 0, { 0x80, 0xF1, 0x01, 0x02, 0x03, 0xAA, 0xBB, 0xCC },
		  { 0x80, 0xF1, 0x01, 0x02, 0x00, 0x00, 0x03, 0xAA, 0xBB, 0xCC },
		  { 0x80, 0xF1, 0x01, 0x02, 0x00, 0x03, 0xAA, 0xBB, 0xCC },
		  { 0x80, 0xF1, 0x01, 0x02, 0x00, 0x03, 0x00, 0xAA, 0xBB, 0xCC } },
		{ 4, 0x0102, { 0x80, 0xF1, 0x01, 0x02, 0x03, 0xAA, 0xBB, 0xCC, 0x02 },
		  { 0x80, 0xF1, 0x01, 0x02, 0x00, 0x00, 0x03, 0xAA, 0xBB, 0xCC, 0x01, 0x02 },
		  { 0x80, 0xF1, 0x01, 0x02, 0x00, 0x03, 0xAA, 0xBB, 0xCC, 0x01, 0x02 },
		  { 0x80, 0xF1, 0x01, 0x02, 0x00, 0x03, 0x00, 0xAA, 0xBB, 0xCC, 0x02, 0x01 } },
	};
	for (const Case &c : cases) {
		CmdSet_UKey s;
		CmdSet_UKeyEx e;
		CmdSet_UKeyEx2 e2;
		CmdSet_UKeyEx_LittleEndian le;
		CmdSet_UartUKeyEx uart;
		for (CmdSetApdu *set : std::initializer_list<CmdSetApdu *>{ &s, &e, &e2, &le, &uart }) {
			switch (c.apduCase) {
			case 1: set->compose(0x80, 0xF1, 0x01, 0x02); break;
			case 2: set->compose(0x80, 0xF1, 0x01, 0x02, c.le); break;
			case 3: set->compose(0x80, 0xF1, 0x01, 0x02, d, 3); break;
			case 4: set->compose(0x80, 0xF1, 0x01, 0x02, d, 3, c.le); break;
			}
		}
		/* The short form of case 4 carries Le 0x0102 only if it fits; use
		 * 0x02 there. */
		if (c.apduCase == 4)
			s.compose(0x80, 0xF1, 0x01, 0x02, d, 3, 0x02);
		EXPECT_EQ(serialized(s), c.shortForm) << "case " << c.apduCase;
		EXPECT_EQ(serialized(e), c.extended) << "case " << c.apduCase;
		// CmdSet_UartUKeyEx serializes exactly like CmdSet_UKeyEx.
		EXPECT_EQ(serialized(uart), c.extended) << "case " << c.apduCase;
		EXPECT_EQ(serialized(e2), c.noMarker) << "case " << c.apduCase;
		EXPECT_EQ(serialized(le), c.littleEndian) << "case " << c.apduCase;
	}
}

TEST(CmdSetApdu, EdgeEncodings)
{
	CmdSet_UKey s;
	s.compose(0x80, 0x30, 0x00, 0x00, 25);
	EXPECT_EQ(serialized(s), (Bytes{ 0x80, 0x30, 0x00, 0x00, 0x19 }));
	s.compose(0x80, 0x30, 0x00, 0x00, 256);
	// In short form, Le 256 is written as 00.
	EXPECT_EQ(serialized(s), (Bytes{ 0x80, 0x30, 0x00, 0x00, 0x00 }));

	CmdSet_UKeyEx e;
	e.compose(0x80, 0xF5, 0x00, 0x00, 256);
	// Extended Le 256 is 00 01 00, and Le 65536 wraps to 00 00 00.
	EXPECT_EQ(serialized(e), (Bytes{ 0x80, 0xF5, 0x00, 0x00, 0x00, 0x01, 0x00 }));
	e.compose(0x80, 0xF5, 0x00, 0x00, 65536);
	EXPECT_EQ(serialized(e), (Bytes{ 0x80, 0xF5, 0x00, 0x00, 0x00, 0x00, 0x00 }));
	CmdSet_UKeyEx2 e2;
	e2.compose(0x80, 0xF5, 0x00, 0x00, 256);
	EXPECT_EQ(serialized(e2), (Bytes{ 0x80, 0xF5, 0x00, 0x00, 0x01, 0x00 }));
	CmdSet_UKeyEx_LittleEndian le;
	le.compose(0x80, 0xF5, 0x00, 0x00, 256);
	EXPECT_EQ(serialized(le), (Bytes{ 0x80, 0xF5, 0x00, 0x00, 0x00, 0x00, 0x01 }));

	const unsigned char d[3] = { 0xAA, 0xBB, 0xCC };
	// An explicit Le of 0 after data still writes the two Le bytes 00 00.
	e.compose(0x80, 0xF1, 0x00, 0x00, d, 3, 0);
	EXPECT_EQ(serialized(e),
		  (Bytes{ 0x80, 0xF1, 0x00, 0x00, 0x00, 0x00, 0x03, 0xAA, 0xBB, 0xCC, 0x00, 0x00 }));

	/* No data pointer: Lc zero bytes. */
	e.compose(0x80, 0xF1, 0x00, 0x00, nullptr, 2);
	EXPECT_EQ(serialized(e), (Bytes{ 0x80, 0xF1, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00 }));
}

TEST(CmdSetApdu, RefusedSerializations)
{
	unsigned char out[8];
	size_t length = sizeof(out);

	CmdSet_UKeyEx never;
	EXPECT_EQ(never.serialize(out, &length), 0x80000057u);
	// Without a length pointer the call is refused as a bad argument.
	EXPECT_EQ(never.serialize(out, nullptr), 0x80000002u);

	CmdSet_UKey s;
	s.compose(0x00, 0xA4, 0x00, 0x00);
	length = 3;
	// A 3-byte buffer cannot hold the 4-byte header, so the call fails and the length is left
	// unchanged.
	EXPECT_EQ(s.serialize(out, &length), 0x80000008u);
	EXPECT_EQ(length, 3u);

	/* Lengths that do not fit their field are refused, never cut. */
	const Bytes big(70000, 0x11);
	s.compose(0x00, 0xD6, 0x00, 0x00, big.data(), 256);
	length = sizeof(out);
	// Short Lc holds at most 255, so 256 is refused. Le 257 is refused, while 256 is encoded as
	// 00.
	EXPECT_EQ(s.serialize(nullptr, &length), 0x80000035u);
	s.compose(0x00, 0xB0, 0x00, 0x00, 257);
	EXPECT_EQ(s.serialize(nullptr, &length), 0x80000035u);
	CmdSet_UKeyEx e;
	e.compose(0x00, 0xD6, 0x00, 0x00, big.data(), 65536);
	// Extended Lc 65536 and Le 65537 are refused, but 65535 data bytes fit: 4 header bytes + 3 Lc
	// bytes + the data.
	EXPECT_EQ(e.serialize(nullptr, &length), 0x80000035u);
	e.compose(0x00, 0xB0, 0x00, 0x00, 65537);
	EXPECT_EQ(e.serialize(nullptr, &length), 0x80000035u);
	e.compose(0x00, 0xD6, 0x00, 0x00, big.data(), 65535);
	EXPECT_EQ(e.serialize(nullptr, &length), 0u);
	EXPECT_EQ(length, 4u + 3u + 65535u);
}

TEST(CmdSetApdu, UKeyBinHoldsACopy)
{
	unsigned char apdu[4] = { 0x00, 0x84, 0x00, 0x08 };
	CmdSet_UKeyBin bin;
	EXPECT_EQ(bin.compose(apdu, 4), 0u);
	apdu[1] = 0xFF;
	unsigned char out[4];
	size_t length = 3;
	EXPECT_EQ(bin.serialize(out, &length), 0x80000008u);
	length = 4;
	EXPECT_EQ(bin.serialize(out, &length), 0u);
	// Changing the caller's array after compose does not change the serialized byte, so the set
	// holds its own copy.
	EXPECT_EQ(out[1], 0x84);
	EXPECT_EQ(bin.compose(nullptr, 1), 0x80000002u);
	EXPECT_EQ(bin.compose(nullptr, 0), 0u);
	EXPECT_EQ(bin.serialize(nullptr, &length), 0u);
	// An empty compose serializes to zero bytes.
	EXPECT_EQ(length, 0u);
}

} /* namespace */
