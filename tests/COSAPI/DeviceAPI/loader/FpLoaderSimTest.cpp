/* The loader simulator refuses what a real loader refuses, so the loader
 * tests would notice a wrong sum, length or order on the wire. */
#include <gtest/gtest.h>

#include <vector>

#include "LoaderTestSupport.h"

namespace {

using namespace loadertest;

/* Writes one tagged request and reads the reply payload. */
Bytes roundTrip(FpLoaderSim &sim, const Bytes &payload)
{
	_deviceContext ctx{};
	ctx.mode = 1;
	const Bytes wire = FpSimCodec::tagged(payload);
	EXPECT_EQ(sim.sendCmd(&ctx, wire.data(), wire.size(), nullptr, nullptr), DEVIO_OK);
	ctx.mode = 2;
	Bytes reply(8192);
	size_t length = reply.size();
	EXPECT_EQ(sim.sendCmd(&ctx, nullptr, 0, reply.data(), &length), DEVIO_OK);
	reply.resize(length);
	return Bytes(reply.begin() + 7, reply.end());
}

Bytes block(uint8_t fill, uint16_t sum)
{
	Bytes apdu = hex("00 32 01 00 1002");
	apdu.insert(apdu.end(), 4096, fill);
	apdu.push_back(static_cast<uint8_t>(sum >> 8));
	apdu.push_back(static_cast<uint8_t>(sum));
	return apdu;
}

TEST(FpLoaderSim, BlockLoaderChecksOrderLengthAndSum)
{
	FpLoaderSim sim(FpLoaderSim::Kind::Blocks);
	const Bytes begin = hex("00 32 00 00 0000");
	const Bytes end = hex("00 32 02 00 0000");
	const Bytes finish = hex("00 33 00 00 0000");
	struct Step {
		Bytes apdu;
		Bytes reply;
	};
	/* 4,096 bytes 01 sum to 0x1000. */
	const std::vector<Step> steps = {
		{ block(0x01, 0x1000), hex("6985") }, /* before begin */
		{ end, hex("6985") },
		{ begin, hex("9000") },
		{ finish, hex("6985") },               /* before end */
		{ block(0x01, 0x1001), hex("6A80") },
		{ block(0x00, 0x0000), hex("9000") },
		{ hex("00 32 01 00 0002 0000"), hex("6700") },
		{ hex("00 32"), hex("6700") },
		{ hex("00 77 00 00"), hex("6D00") },
		{ block(0x01, 0x1000), hex("9000") },
		{ end, hex("9000") },
		{ finish, hex("9000") },
	};
	for (size_t i = 0; i < steps.size(); ++i)
		EXPECT_EQ(roundTrip(sim, steps[i].apdu), steps[i].reply) << "step " << i;
	EXPECT_EQ(sim.state(), FpLoaderSim::State::Finished);
	Bytes image(4096, 0x00);
	image.insert(image.end(), 4096, 0x01);
	EXPECT_EQ(sim.image(), image);
	EXPECT_TRUE(sim.protocolErrors().empty());
}

TEST(FpLoaderSim, TextLoaderChecksFrameLines)
{
	FpLoaderSim sim(FpLoaderSim::Kind::TextLines);
	const Bytes good = FpSimCodec::frame({ 0x01 }, 0x00);
	Bytes bad = good;
	bad.back() ^= 0xFF;
	/* Module frame replies: status 00, or FF for a wrong CRC. */
	EXPECT_EQ(roundTrip(sim, good), hex("EF01FFFF 00 00 0001 00 0000"));
	EXPECT_EQ(roundTrip(sim, bad), FpSimCodec::frame({ 0xFF }, 0x00));
	EXPECT_EQ(roundTrip(sim, hex("A1B2")), FpSimCodec::frame({ 0x00 }, 0x00));
	EXPECT_EQ(sim.lines(), (std::vector<Bytes>{ good, hex("A1B2") }));

	/* A tag whose length does not match the transfer is noted. */
	_deviceContext ctx{};
	ctx.mode = 1;
	const Bytes wrong = hex("4B52564E C0 0005 A1B2");
	EXPECT_EQ(sim.sendCmd(&ctx, wrong.data(), wrong.size(), nullptr, nullptr), DEVIO_OK);
	EXPECT_EQ(sim.protocolErrors().size(), 1u);
}

} /* namespace */
