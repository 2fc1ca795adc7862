/* The simple-disk and mock-SPI framings, byte for byte. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../TestBytes.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/CommandChannel/CmdProtocal_SimpleDisk.h"
#include "COSAPI/CommandChannel/CmdProtocal_USBMockSPI.h"
#include "COSAPI/CommandChannel/CmdSet_QXW.h"
#include "COSAPI/CommandChannel/CmdSet_Simplest.h"
#include "COSAPI/CommandChannel/CmdSet_Velaro.h"
#include "COSAPI/CommandChannel/ProtocalParam_SimpleDisk.h"

namespace {

using channeltest::Bytes;
using channeltest::hex;

// Two passes: the first call, with no output buffer, only asks for the length. The buffer for the
// second call is pre-filled with 0xEE, so any byte the framing fails to write shows up as EE in
// the comparison. On failure, result holds the code of whichever call failed, and an empty vector
// is returned.
Bytes wrap(CmdProtocal &framing, const CmdSet &set, COSRet *result = nullptr)
{
	ProtocalParam_SimpleDisk param;
	size_t length = 0;
	COSRet ret = framing.wrapCmd(nullptr, &param, &set, nullptr, &length);
	if (ret == COS_OK) {
		Bytes out(length, 0xEE);
		ret = framing.wrapCmd(nullptr, &param, &set, out.data(), &length);
		out.resize(length);
		if (result)
			*result = ret;
		return ret == COS_OK ? out : Bytes();
	}
	if (result)
		*result = ret;
	return Bytes();
}

// One table row: the name becomes the test's name, the middle fields go to compose, and the last
// two are the expected code and the exact wire bytes, which are empty when the wrap is refused.
struct QxwCase {
	const char *name;
	unsigned char command;
	Bytes parameters;
	Bytes dataOut;
	COSRet result;
	Bytes wire;
};

class SimpleDiskWrap : public ::testing::TestWithParam<QxwCase>
{
};

TEST_P(SimpleDiskWrap, BuildsTheTransportInput)
{
	const QxwCase &c = GetParam();
	CmdSet_QXW set;
	ASSERT_EQ(set.compose(c.command, c.parameters.empty() ? nullptr : c.parameters.data(),
			      c.parameters.size(), c.dataOut.empty() ? nullptr : c.dataOut.data(),
			      c.dataOut.size()),
		  COS_OK);
	CmdProtocal_SimpleDisk framing;
	COSRet ret = COS_UNKOWN;
	const Bytes wire = wrap(framing, set, &ret);
	EXPECT_EQ(ret, c.result);
	EXPECT_EQ(wire, c.wire);
}

// The wire is a length byte, the command block, then the data-out. The block is FC, the command,
// and parameters zero-padded to fourteen bytes. TwoParameters gives 2 + 14 = 16 (0x10). With no
// parameters the block is only FC05, so the length byte is 02. Fourteen parameters fill the block
// exactly; a fifteenth has no room.
INSTANTIATE_TEST_SUITE_P(
	Cases, SimpleDiskWrap,
	::testing::Values(
		QxwCase{ "TwoParameters", 0x01, hex("4142"), {}, COS_OK,
			 hex("10 FC01 4142 000000000000000000000000") },
		QxwCase{ "NoParametersWithData", 0x05, {}, hex("DEADBEEF"), COS_OK,
			 hex("02 FC05 DEADBEEF") },
		QxwCase{ "FourteenParametersFit", 0x07, Bytes(14, 0x33), hex("99"), COS_OK,
			 hex("10 FC07 3333333333333333333333333333 99") },
		QxwCase{ "FifteenParametersRefused", 0x07, Bytes(15, 0x33), {},
			 COS_DATA_LEN_ERROR, {} }),
	[](const ::testing::TestParamInfo<QxwCase> &info) { return std::string(info.param.name); });

TEST(SimpleDiskFraming, RefusesOtherSetsAndMissingPointers)
{
	CmdProtocal_SimpleDisk framing;
	CmdSet_Velaro velaro;
	size_t length = 64;
	unsigned char out[64];
	// Only QXW sets are framed here, so a Velaro set is refused. A null set or a null length
	// pointer gives COS_ARGUMENTBAD.
	EXPECT_EQ(framing.wrapCmd(nullptr, nullptr, &velaro, out, &length),
		  COS_CMDSET_NOT_SUPPORT);
	EXPECT_EQ(framing.wrapCmd(nullptr, nullptr, nullptr, out, &length), COS_ARGUMENTBAD);
	CmdSet_QXW set;
	ASSERT_EQ(set.compose(0x01, nullptr, 0, nullptr, 0), COS_OK);
	EXPECT_EQ(framing.wrapCmd(nullptr, nullptr, &set, out, nullptr), COS_ARGUMENTBAD);
	// Three bytes are needed: the length byte, FC and the command.
	length = 2; /* three bytes needed */
	EXPECT_EQ(framing.wrapCmd(nullptr, nullptr, &set, out, &length), COS_BUFFER_TOO_SMALL);
}

TEST(SimpleDiskFraming, UnwrapDeliversTheBytesAsTheyCame)
{
	CmdProtocal_SimpleDisk framing;
	CmdSet_QXW reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	const Bytes in = hex("0102030405");
	// The simple-disk unwrap strips nothing: the reply data is every received byte.
	ASSERT_EQ(framing.unwrapCmd(nullptr, nullptr, in.data(), in.size(), &reply), COS_OK);
	EXPECT_EQ(Bytes(reply.getResponseData(), reply.getResponseData() + reply.getResponseLength()),
		  in);

	// Without resetInData the set has no buffer. The unwrap still succeeds and records only the
	// length.
	CmdSet_QXW unready; /* no buffer: only the length */
	ASSERT_EQ(framing.unwrapCmd(nullptr, nullptr, in.data(), in.size(), &unready), COS_OK);
	EXPECT_EQ(unready.getResponseLength(), in.size());
	EXPECT_EQ(framing.unwrapCmd(nullptr, nullptr, in.data(), in.size(), nullptr),
		  COS_ARGUMENTBAD);
	/* No received buffer at all, even an empty one, is refused. */
	EXPECT_EQ(framing.unwrapCmd(nullptr, nullptr, nullptr, 0, &reply), COS_ARGUMENTBAD);
}

TEST(MockSpiFraming, ThreeFormsOnTheWire)
{
	CmdProtocal_USBMockSPI framing;
	const Bytes data = hex("AABB");
	CmdSet_Simplest form1;
	ASSERT_EQ(form1.compose(0x20, data.data(), data.size()), COS_OK);
	// Command plus data gives the command, a big-endian two-byte length and the data. Command plus
	// an explicit length gives the command and that length with no data. Command alone gives one
	// byte.
	EXPECT_EQ(wrap(framing, form1), hex("20 0002 AABB"));
	CmdSet_Simplest form2;
	ASSERT_EQ(form2.compose(0x20, static_cast<size_t>(0x1234)), COS_OK);
	EXPECT_EQ(wrap(framing, form2), hex("20 1234"));
	CmdSet_Simplest form3;
	ASSERT_EQ(form3.compose(0x20), COS_OK);
	EXPECT_EQ(wrap(framing, form3), hex("20"));

	// The mock-SPI framing takes only Simplest sets.
	CmdSet_QXW other;
	COSRet ret = COS_OK;
	wrap(framing, other, &ret);
	EXPECT_EQ(ret, COS_CMDSET_NOT_SUPPORT);
}

TEST(MockSpiFraming, DataLongerThanItsLengthFieldIsRefused)
{
	CmdProtocal_USBMockSPI framing;
	// 0x10000 bytes is one more than the two-byte length field can hold (0xFFFF).
	const Bytes data(0x10000, 0x5A);
	CmdSet_Simplest set;
	ASSERT_EQ(set.compose(0x21, data.data(), data.size()), COS_OK);
	COSRet ret = COS_OK;
	wrap(framing, set, &ret);
	EXPECT_EQ(ret, COS_DATA_LEN_ERROR);
}

TEST(MockSpiFraming, ReplyIsStatusThenData)
{
	CmdProtocal_USBMockSPI framing;
	CmdSet_Simplest reply;
	ASSERT_EQ(reply.resetInData(), COS_OK);
	const Bytes statusOnly = hex("00");
	// A single byte is a status with no data, so the response length is 0.
	ASSERT_EQ(framing.unwrapCmd(nullptr, nullptr, statusOnly.data(), statusOnly.size(), &reply),
		  COS_OK);
	EXPECT_EQ(reply.getStatus(), 0x00);
	EXPECT_EQ(reply.getResponseLength(), 0u);

	CmdSet_Simplest second;
	ASSERT_EQ(second.resetInData(), COS_OK);
	const Bytes withData = hex("01 5566");
	ASSERT_EQ(framing.unwrapCmd(nullptr, nullptr, withData.data(), withData.size(), &second),
		  COS_OK);
	EXPECT_EQ(second.getStatus(), 0x01);
	EXPECT_EQ(Bytes(second.getResponseData(),
			second.getResponseData() + second.getResponseLength()),
		  hex("5566"));

	// Zero bytes carry no status byte, which makes the reply invalid rather than a bad argument. A
	// null buffer or a null set is a bad argument.
	EXPECT_EQ(framing.unwrapCmd(nullptr, nullptr, withData.data(), 0, &second),
		  COS_RECEIVE_DATA_INVALID);
	EXPECT_EQ(framing.unwrapCmd(nullptr, nullptr, nullptr, 0, &second), COS_ARGUMENTBAD);
	EXPECT_EQ(framing.unwrapCmd(nullptr, nullptr, withData.data(), withData.size(), nullptr),
		  COS_ARGUMENTBAD);
}

} /* namespace */
