/* The serial boot-loader rows of the group connect through COSAPI_Connect
 * to a simulated loader behind a pseudo-terminal and download a small
 * synthetic image made here from a seed; the simulator puts the image
 * together again from what it was sent, and the progress reaches 100. */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/Loader/LoaderSettings.h"
#include "COSAPI/DeviceAPI/loader/LoaderTestSupport.h"
#include "COSAPI/DeviceAPI/lockloader/BlockLoaderRoads.h"
#include "SerialGroupBeds.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSerialPump.h"
#include "sim/loaders/Rom7361SerialPump.h"
#include "sim/loaders/Rom7361Sim.h"
#include "sim/lockmodule/LockModuleSim.h"
#include "sim/lockmodule/LockSerialPump.h"
#include "sim/serial/LineClock.h"
#include "sim/serial/PtyDevice.h"

namespace {

using alltypes::TypeRow;
using cosapi::sim::FpModuleSim;
using cosapi::sim::FpReply;
using cosapi::sim::FpRequest;
using cosapi::sim::LineClock;
using cosapi::sim::PtyDevice;
using Bytes = std::vector<uint8_t>;

using loadertest::ProgressLog;

bool reachedTheEnd(const ProgressLog &progress)
{
	return !progress.reports.empty() && progress.reports.back() == 100;
}

Bytes seeded(size_t length, std::mt19937 &rng)
{
	Bytes out(length);
	for (uint8_t &b : out)
		b = static_cast<uint8_t>(rng());
	return out;
}

/* Connects to the loader on the line, downloads the image with the given
 * call and disconnects. */
using Download = COSRet (*)(_COSAPIContext *, _cosDeviceContext *, const unsigned char *, size_t,
			    void (*)(void *, unsigned long), void *);

void download(const TypeRow &row, const std::string &path, Download call, const Bytes &image,
	      ProgressLog &progress)
{
	_cosDeviceContext context = serialrows::serialContext(115200, 1000);
	serialrows::onConnection(row.costype, path, &context, [&](_COSAPIContext *connection) {
		EXPECT_EQ(call(connection, &context, image.data(), image.size(),
			       &ProgressLog::callback, &progress),
			  COS_OK);
	});
}

/* Records of ready commands: CLA INS P1 P2, a spare byte, the data length
 * low byte first, the data. The loader sends each record as it stands. */
void recordLoader(const TypeRow &row)
{
	std::mt19937 rng(static_cast<uint32_t>(row.costype));
	Bytes image;
	for (uint8_t ins = 0x20; ins < 0x30; ++ins) {
		const size_t lc = 32 + rng() % 160;
		const Bytes record = { 0x84,
				       ins,
				       0x00,
				       0x00,
				       0x00,
				       static_cast<uint8_t>(lc),
				       static_cast<uint8_t>(lc >> 8) };
		image.insert(image.end(), record.begin(), record.end());
		const Bytes data = seeded(lc, rng);
		image.insert(image.end(), data.begin(), data.end());
	}
	LineClock clock;
	PtyDevice pty;
	FpModuleSim sim(FpModuleSim::Link::Serial);
	ProgressLog progress;
	{
		cosapi::sim::FpSerialPump pump(sim, pty, &clock);
		download(row, pty.path(), &COSAPI_FPModule_UpdateCOS, image, progress);
	}
	Bytes received;
	for (const FpRequest &r : sim.requests()) {
		EXPECT_TRUE(r.crcOk);
		ASSERT_FALSE(r.body.empty());
		EXPECT_EQ(r.body[0], 0xEE);
		received.insert(received.end(), r.body.begin() + 1, r.body.end());
	}
	EXPECT_EQ(received, image);
	EXPECT_TRUE(reachedTheEnd(progress));
	EXPECT_TRUE(sim.protocolErrors().empty());
}

/* Module-frame packets: EF 01, an address, the length of command and
 * data, the command, the data, a two-byte checksum. The chip holds none of them
 * yet, so it is sent every packet's command and data. */
void packetLoader(const TypeRow &row)
{
	std::mt19937 rng(static_cast<uint32_t>(row.costype));
	Bytes image;
	std::vector<Bytes> expected;
	for (uint8_t command = 0x31; command < 0x3C; ++command) {
		const Bytes data = seeded(64 + rng() % 192, rng);
		const size_t length = data.size() + 1;
		const Bytes head = { 0xEF,
				     0x01,
				     0xFF,
				     0xFF,
				     0xFF,
				     0xFF,
				     static_cast<uint8_t>(length >> 8),
				     static_cast<uint8_t>(length),
				     command };
		image.insert(image.end(), head.begin(), head.end());
		image.insert(image.end(), data.begin(), data.end());
		image.push_back(static_cast<uint8_t>(rng()));
		image.push_back(static_cast<uint8_t>(rng()));
		Bytes sent = { command };
		sent.insert(sent.end(), data.begin(), data.end());
		expected.push_back(sent);
	}
	LineClock clock;
	PtyDevice pty;
	FpModuleSim sim(FpModuleSim::Link::Serial);
	std::vector<Bytes> packets;
	const Bytes heldQuery = { 0xEE, 0xE0, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00 };
	sim.setHandler([&](const FpRequest &r) {
		if (r.body == heldQuery)
			return FpReply::ok({ 0x00, 0x00, 0x00, 0x00 });
		packets.push_back(r.body);
		return FpReply::ok();
	});
	ProgressLog progress;
	{
		cosapi::sim::FpSerialPump pump(sim, pty, &clock);
		download(row, pty.path(), &COSAPI_FPModule_UpdateCOS, image, progress);
	}
	EXPECT_EQ(packets, expected);
	EXPECT_TRUE(reachedTheEnd(progress));
	EXPECT_TRUE(sim.protocolErrors().empty());
}

/* The encrypted-block loaders: the loader model deciphers the blocks, joins
 * them and checks the image's digest. */
void blockLoader(const TypeRow &row, lockloadertest::BlockRoad::Kind kind)
{
	std::mt19937 rng(static_cast<uint32_t>(row.costype));
	const Bytes image = seeded(6000, rng);
	lockloadertest::BlockRoad road(kind);
	LineClock clock;
	PtyDevice pty;
	ProgressLog progress;
	if (kind == lockloadertest::BlockRoad::Kind::SerialLock) {
		cosapi::sim::LockSerialPump pump(road.lock, pty, &clock);
		download(row, pty.path(), &COSAPI_FPModule_UpdateCOS, image, progress);
	} else {
		cosapi::sim::FpSerialPump pump(road.module, pty, &clock);
		download(row, pty.path(), &COSAPI_FPModule_UpdateCOS, image, progress);
	}
	EXPECT_EQ(road.model.image(), image);
	EXPECT_TRUE(road.model.finished());
	EXPECT_TRUE(reachedTheEnd(progress));
}

/* The 7361 chip's boot ROM: the image lands in flash from 0x10001000, and
 * the chip restarts. */
void romLoader(const TypeRow &row)
{
	std::mt19937 rng(static_cast<uint32_t>(row.costype));
	const Bytes image = seeded(5000, rng);
	const auto settings = cosapi::loader::LoaderSettings::current();
	cosapi::sim::Rom7361Sim rom(
	    Bytes(settings.rom7361Routine.begin(), settings.rom7361Routine.end()));
	LineClock clock;
	PtyDevice pty;
	ProgressLog progress;
	{
		cosapi::sim::Rom7361SerialPump pump(rom, pty, &clock);
		download(row, pty.path(), &COSAPI_FPModule_DownloadCOS, image, progress);
		/* The restart is the last command and has no answer: the host is
		 * done once it is written, while the pump may still be taking
		 * it off the line. */
		EXPECT_TRUE(rom.waitForReset());
	}
	EXPECT_EQ(rom.memory(0x10001000, image.size()), image);
	EXPECT_TRUE(reachedTheEnd(progress));
}

class SerialLoaderRows : public testing::TestWithParam<TypeRow>
{
};

TEST_P(SerialLoaderRows, DownloadASyntheticImage)
{
	const TypeRow &row = GetParam();
	using Kind = lockloadertest::BlockRoad::Kind;
	switch (row.costype) {
	case 32: recordLoader(row); break;
	case 34: packetLoader(row); break;
	case 213: blockLoader(row, Kind::SerialLock); break;
	case 227: blockLoader(row, Kind::SerialModule); break;
	case 233: romLoader(row); break;
	default: ADD_FAILURE() << "no loader runner for device type " << row.costype; break;
	}
}

INSTANTIATE_TEST_SUITE_P(AllTypes, SerialLoaderRows,
			 testing::ValuesIn(serialrows::rowsOn({ serialrows::Bed::Loader })),
			 serialrows::RowName());

} /* namespace */
