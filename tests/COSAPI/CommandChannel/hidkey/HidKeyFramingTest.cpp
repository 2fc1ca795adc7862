/* CmdProtocal_HIDKey: wrapped bytes against hand-made vectors, the checks of
 * every unwrapper, and a fuzz loop over the unwrappers. */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "COSAPI/CommandChannel/CmdProtocal_HIDKey.h"
#include "COSAPI/CommandChannel/CmdSet_BinStream.h"
#include "COSAPI/CommandChannel/CmdSet_LockModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_PureBinStream.h"
#include "COSAPI/CommandChannel/CmdSet_Reader.h"
#include "COSAPI/CommandChannel/CmdSet_SModule.h"
#include "COSAPI/CommandChannel/CmdSet_SModuleBin.h"
#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx_LittleEndian.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Wraps set into a 1024-byte buffer. length goes in as the capacity and comes back as the number
// of bytes written, and the result is cut to it.
Bytes wrap(const CmdSet &set)
{
	CmdProtocal_HIDKey p;
	Bytes out(1024);
	size_t length = out.size();
	EXPECT_EQ(p.wrapCmd(nullptr, nullptr, &set, out.data(), &length), 0u);
	out.resize(length);
	return out;
}

/* CRC-16/KERMIT of "123456789" is 0x2189. */
const Bytes kModuleFrame = { 0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x09, '1', '2', '3',
			     '4',  '5',  '6',  '7',  '8',  '9',  0x21, 0x89 };

TEST(HidKeyFraming, WrappedBytes)
{
	const unsigned char digits[] = { '2', '3', '4', '5', '6', '7', '8', '9' };
	CmdSet_SModule module;
	// compose takes the status byte '1' and the eight digits as the body. The frame carries the
	// body length 9 in bytes 6 and 7, and the CRC big-endian at the end.
	module.compose('1', digits, sizeof(digits));
	EXPECT_EQ(wrap(module), kModuleFrame);

	CmdSet_SModuleBin ready;
	// The ready frame leaves off its last two bytes; wrap adds the CRC back and yields the same
	// frame.
	ready.compose(kModuleFrame.data(), kModuleFrame.size() - 2);
	EXPECT_EQ(wrap(ready), kModuleFrame);

	const unsigned char packet[] = { 0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x03 };
	CmdSet_LockModuleBin lock;
	lock.compose(packet, sizeof(packet));
	// The packet goes out unchanged, with the two bytes 0x00 0x04 added behind it.
	Bytes expectedLock(packet, packet + sizeof(packet));
	expectedLock.push_back(0x00);
	expectedLock.push_back(0x04);
	EXPECT_EQ(wrap(lock), expectedLock);

	const unsigned char two[] = { 0xAA, 0xBB };
	CmdSet_Reader reader;
	reader.compose(0x12, 0x34, 0x56, two, 2);
	// A reader command is the tag 0x80, the three bytes as given, one length byte, then the data.
	EXPECT_EQ(wrap(reader), (Bytes{ 0x80, 0x12, 0x34, 0x56, 0x02, 0xAA, 0xBB }));

	CmdSet_BinStream raw;
	raw.compose(two, 2);
	EXPECT_EQ(wrap(raw), (Bytes{ 0xAA, 0xBB })); /* no tag in front */

	CmdSet_UKey shortApdu;
	shortApdu.compose(0x00, 0x84, 0x00, 0x00, 8);
	// A short APDU without data ends in its one Le byte, 8.
	EXPECT_EQ(wrap(shortApdu), (Bytes{ 0x00, 0x84, 0x00, 0x00, 0x08 }));
	CmdSet_UKeyEx ex;
	ex.compose(0x00, 0xB0, 0x01, 0x02, two, 2);
	// The extended form puts a zero byte and then the length as two bytes: big-endian here (0x00
	// 0x02), little-endian in the next set (0x02 0x00).
	EXPECT_EQ(wrap(ex), (Bytes{ 0x00, 0xB0, 0x01, 0x02, 0x00, 0x00, 0x02, 0xAA, 0xBB }));
	CmdSet_UKeyEx_LittleEndian le;
	le.compose(0x00, 0xB0, 0x01, 0x02, two, 2);
	EXPECT_EQ(wrap(le), (Bytes{ 0x00, 0xB0, 0x01, 0x02, 0x00, 0x02, 0x00, 0xAA, 0xBB }));
}

TEST(HidKeyFraming, WrapRefusals)
{
	CmdProtocal_HIDKey p;
	Bytes out(16);
	size_t length = out.size();
	Bytes big(300, 1);
	CmdSet_Reader reader;
	// 300 data bytes do not fit a one-byte length.
	reader.compose(0x01, 0, 0, big.data(), big.size());
	EXPECT_EQ(p.wrapCmd(nullptr, nullptr, &reader, out.data(), &length), COS_DATA_LEN_ERROR);
	CmdSet_SModuleBin tooShort;
	// Eight bytes end with the body length, leaving no body to wrap.
	tooShort.compose(kModuleFrame.data(), 8);
	EXPECT_EQ(p.wrapCmd(nullptr, nullptr, &tooShort, out.data(), &length), COS_ARGUMENTBAD);
	CmdSet_BinStream raw;
	// 20 bytes do not fit the 16-byte output.
	raw.compose(big.data(), 20);
	EXPECT_EQ(p.wrapCmd(nullptr, nullptr, &raw, out.data(), &length), COS_BUFFER_TOO_SMALL);
	EXPECT_EQ(p.wrapCmd(nullptr, nullptr, &raw, out.data(), nullptr), COS_ARGUMENTBAD);
	EXPECT_EQ(p.wrapCmd(nullptr, nullptr, nullptr, out.data(), &length), COS_ARGUMENTBAD);
	// With no output buffer and length 0, the call only reports the size it needs, 20.
	length = 0;
	EXPECT_EQ(p.wrapCmd(nullptr, nullptr, &raw, nullptr, &length), 0u);
	EXPECT_EQ(length, 20u);
	/* A short APDU needs its data; the extended form sends zeros. */
	CmdSet_UKey noData;
	noData.compose(0x00, 0xD6, 0x00, 0x00, nullptr, 2);
	// length is reset to the buffer's 16, since the size query left it at 20.
	length = out.size();
	EXPECT_EQ(p.wrapCmd(nullptr, nullptr, &noData, out.data(), &length), COS_ARGUMENTBAD);
	CmdSet_UKeyEx zeros;
	zeros.compose(0x00, 0xD6, 0x00, 0x00, nullptr, 2);
	ASSERT_EQ(p.wrapCmd(nullptr, nullptr, &zeros, out.data(), &length), 0u);
	EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(length)),
		  (Bytes{ 0x00, 0xD6, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00 }));
	CmdSet_PureBinStream other;
	other.compose(big.data(), 2);
	// PureBinStream is not among the sets this protocol wraps.
	EXPECT_EQ(p.wrapCmd(nullptr, nullptr, &other, out.data(), &length), COS_CMDSET_NOT_SUPPORT);
}

COSRet unwrap(const Bytes &in, CmdSet &reply)
{
	CmdProtocal_HIDKey p;
	// reply is cleared, so a set reused across calls holds only this reply.
	reply.resetInData();
	/* An exact-size copy, so that a read past the reply trips the sanitizer. */
	std::unique_ptr<unsigned char[]> exact(new unsigned char[in.size()]);
	std::copy(in.begin(), in.end(), exact.get());
	return p.unwrapCmd(nullptr, nullptr, exact.get(), in.size(), &reply);
}

TEST(HidKeyFraming, UnwrapStatusWordReplies)
{
	CmdSet_UKey apdu;
	// The last two bytes become the status word 0x6A82, and the two before them are the response.
	ASSERT_EQ(unwrap({ 0x01, 0x02, 0x6A, 0x82 }, apdu), 0u);
	EXPECT_EQ(apdu.getStatusWord(), 0x6A82);
	EXPECT_EQ(apdu.getResponseLength(), 2u);
	// A one-byte reply has no room for a status word.
	EXPECT_EQ(unwrap({ 0x90 }, apdu), COS_RECEIVE_DATA_INVALID);
	CmdSet_Reader reader;
	// For a reader, a reply of only a status word gives an empty response.
	ASSERT_EQ(unwrap({ 0x90, 0x00 }, reader), 0u);
	EXPECT_EQ(reader.getStatusWord(), 0x9000);
	EXPECT_EQ(reader.getResponseLength(), 0u);
	CmdProtocal_HIDKey p;
	EXPECT_EQ(p.unwrapCmd(nullptr, nullptr, nullptr, 4, &apdu), COS_ARGUMENTBAD);
	CmdSet_PureBinStream other;
	EXPECT_EQ(unwrap({ 0x90, 0x00 }, other), COS_CMDSET_NOT_SUPPORT);
}

TEST(HidKeyFraming, UnwrapModuleFrames)
{
	CmdSet_SModule module;
	ASSERT_EQ(unwrap(kModuleFrame, module), 0u);
	// The first body byte is the status; the other eight bytes are the response.
	EXPECT_EQ(module.getStatus(), '1');
	EXPECT_EQ(Bytes(module.getResponseData(), module.getResponseData() + module.getResponseLength()),
		  (Bytes{ '2', '3', '4', '5', '6', '7', '8', '9' }));

	struct Case {
		const char *what;
		Bytes reply;
		COSRet expected;
	};
	Bytes badCrc = kModuleFrame;
	badCrc.back() ^= 1;
	Bytes longBody = kModuleFrame;
	longBody[7] = 0x0A; /* one byte more than there is before the CRC */
	Bytes encrypted = kModuleFrame;
	encrypted[5] = 0x01;
	const Case cases[] = {
		{ "bad CRC", badCrc, COS_RECEIVE_DATA_INVALID },
		{ "body past the reply", longBody, COS_RECEIVE_DATA_INVALID },
		{ "ten bytes", Bytes(kModuleFrame.begin(), kModuleFrame.begin() + 10), COS_RECEIVE_DATA_INVALID },
		{ "encrypted without key", encrypted, COS_ARGUMENTBAD },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(unwrap(c.reply, module), c.expected);
	}

	CmdSet_SModuleBin bin;
	ASSERT_EQ(unwrap(kModuleFrame, bin), 0u);
	// The bin set keeps the whole frame without its CRC: 19 - 2 = 17 bytes.
	EXPECT_EQ(bin.getResponseLength(), kModuleFrame.size() - 2);
	EXPECT_EQ(unwrap(badCrc, bin), COS_RECEIVE_DATA_INVALID);
	EXPECT_EQ(unwrap(longBody, bin), COS_RECEIVE_DATA_INVALID);
	/* Shorter than 11 bytes: a bad argument, even with an empty body. */
	EXPECT_EQ(unwrap(Bytes(kModuleFrame.begin(), kModuleFrame.begin() + 10), bin),
		  COS_ARGUMENTBAD);
	EXPECT_EQ(unwrap({ 0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x55, 0x66 }, bin),
		  COS_ARGUMENTBAD);
	/* An empty body comes up whole, without a CRC test. */
	const Bytes empty = { 0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x55, 0x66, 0x77 };
	ASSERT_EQ(unwrap(empty, bin), 0u);
	EXPECT_EQ(bin.getResponseLength(), empty.size());

	CmdSet_LockModuleBin lock;
	// Lock module replies come up unchanged, whatever their bytes.
	ASSERT_EQ(unwrap({ 1, 2, 3 }, lock), 0u);
	EXPECT_EQ(lock.getResponseLength(), 3u);
}

TEST(HidKeyFraming, UnwrapFuzz)
{
	// The seed is fixed, so a failing input repeats on every run.
	std::mt19937 rng(0x48494431u);
	const Bytes seeds[] = { kModuleFrame, { 0x01, 0x90, 0x00 },
				{ 0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x55, 0x66, 0x77 } };
	CmdSet_UKey apdu;
	CmdSet_Reader reader;
	CmdSet_SModule module;
	CmdSet_SModuleBin bin;
	CmdSet_BinStream raw;
	CmdSet *sets[] = { &apdu, &reader, &module, &bin, &raw };
	for (int i = 0; i < 20000; ++i) {
		Bytes in = seeds[rng() % 3];
		// Case 0 cuts the seed or extends it with zeros to 0..size+3 bytes. Case 1 overwrites one
		// to four random positions, and the default makes 0 to 39 random bytes.
		switch (rng() % 3) {
		case 0:
			in.resize(rng() % (in.size() + 4));
			break;
		case 1:
			for (int k = rng() % 4; k >= 0 && !in.empty(); --k)
				in[rng() % in.size()] = static_cast<unsigned char>(rng());
			break;
		default:
			in.resize(rng() % 40);
			for (auto &b : in)
				b = static_cast<unsigned char>(rng());
		}
		// Every set sees every input, and an accepted reply must never claim more response bytes
		// than arrived.
		for (CmdSet *set : sets) {
			const COSRet ret = unwrap(in, *set);
			if (ret == 0u) {
				ASSERT_LE(set->getResponseLength(), in.size());
			}
		}
	}
}

} /* namespace */
