/* The loaders whose images are lists of ready commands: the HID record
 * loaders (e-wallet loaders and the HID lock module's loader), the serial
 * record loader and the M630 chip's loader, each built by the factory on
 * its simulated device, which reassembles what it was sent. */
#include <gtest/gtest.h>

#include <string>

#include "COSAPI/DeviceAPI/DevAPI_EWalletLoader.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDLockFPLoader.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialFPLoader.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialM630Loader.h"
#include "FactoryBed.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/loaders/RwbLineSim.h"

namespace {

using namespace lockloadertest;
using cosapi::sim::FpModuleSim;
using cosapi::sim::FpReply;
using cosapi::sim::FpRequest;
using cosapi::sim::HidKeySim;
using cosapi::sim::RwbLineSim;

/* One APDU record: CLA INS P1 P2, a spare byte, Lc low byte first, data. */
Bytes record(uint8_t ins, uint8_t spare, size_t lc, uint32_t seed)
{
	// Seven header bytes, then lc data bytes. For example, lc 300 becomes 0x2C 0x01, and the
	// record is 307 bytes long.
	Bytes r = { 0x84, ins, 0x01, 0x02, spare, static_cast<uint8_t>(lc),
		    static_cast<uint8_t>(lc >> 8) };
	const Bytes data = syntheticImage(lc, seed);
	r.insert(r.end(), data.begin(), data.end());
	return r;
}

/* What the loader must have been sent for an image: the records with the
 * spare byte as the extended APDU's 00. */
std::vector<Bytes> expectedApdus(const std::vector<Bytes> &records)
{
	// A copy with byte 4 set to zero; a record with spare byte 0x5A is expected on the wire with
	// 00 there.
	std::vector<Bytes> out = records;
	for (Bytes &r : out)
		r[4] = 0x00;
	return out;
}

// Concatenates the parts in order, making an image from records.
Bytes join(const std::vector<Bytes> &parts)
{
	Bytes out;
	for (const Bytes &p : parts)
		out.insert(out.end(), p.begin(), p.end());
	return out;
}

TEST(RecordLoaders, FactoryBuildsTheHidRecordLoaders)
{
	HidKeySim hid;
	// These ten types on a HID device all build the e-wallet loader, and type 184 below builds the
	// HID lock module's loader.
	for (_COSAPI_COSTYPE costype : { 31, 35, 38, 65, 68, 72, 116, 135, 145, 163 }) {
		SCOPED_TRACE(costype);
		FactoryBed bed(hid, costype);
		ASSERT_TRUE(bed.ready());
		EXPECT_NE(bed.devAs<DevAPI_EWalletLoader>(), nullptr);
	}
	FactoryBed bed(hid, 184);
	ASSERT_TRUE(bed.ready());
	EXPECT_NE(bed.devAs<DevAPI_HIDLockFPLoader>(), nullptr);
}

TEST(RecordLoaders, HidLoadersReplayEveryRecord)
{
	/* The e-wallet loaders send one report more after each reply. */
	const struct {
		_COSAPI_COSTYPE costype;
		size_t readsPerRecord;
	} rows[] = { { 31, 2 }, { 184, 1 } };
	for (const auto &row : rows) {
		SCOPED_TRACE(row.costype);
		HidKeySim hid;
		hid.setHandler([](const Bytes &) { return Bytes{ 0x90, 0x00 }; });
		FactoryBed bed(hid, row.costype);
		ASSERT_TRUE(bed.ready());
		// The records are 23, 107, 7 and 307 bytes, 444 in all. Progress is offset × 100 / 444,
		// truncated: 137 × 100 / 444 gives 30. A final 100 follows.
		const std::vector<Bytes> records = { record(0xD6, 0x00, 16, 1), record(0xD6, 0x5A, 100, 2),
						     record(0xE8, 0x00, 0, 3), record(0xD6, 0x00, 300, 4) };
		const Bytes image = join(records);
		ProgressLog log;
		ASSERT_EQ(COSAPI_FPModule_UpdateCOS(&bed.context, &bed.cosContext, image.data(),
						    image.size(), &ProgressLog::callback, &log),
			  COS_OK);
		// Each record becomes one request, in order, with byte 4 cleared.
		EXPECT_EQ(hid.requests(), expectedApdus(records));
		EXPECT_EQ(join(hid.requests()), join(expectedApdus(records)));
		/* Records at 0, 23, 130 and 137 of 444 bytes. */
		EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0, 5, 29, 30, 100 }));
		EXPECT_EQ(hid.reads(), records.size() * row.readsPerRecord +
					       /* the 300-byte record's reply is one report too */ 0);
		// No protocol violations across all four records.
		EXPECT_EQ(hid.violations(), 0u);
	}
}

TEST(RecordLoaders, HidReplayStopsAtTheFirstRefusal)
{
	HidKeySim hid;
	size_t seen = 0;
	// Only the second request is refused with 65 81; the others get 90 00.
	hid.setHandler([&](const Bytes &) {
		return ++seen == 2 ? Bytes{ 0x65, 0x81 } : Bytes{ 0x90, 0x00 };
	});
	FactoryBed bed(hid, 184);
	const std::vector<Bytes> records = { record(0xD6, 0, 16, 1), record(0xD6, 0, 100, 2),
					     record(0xD6, 0, 5, 3) };
	const Bytes image = join(records);
	ProgressLog log;
	EXPECT_EQ(COSAPI_FPModule_UpdateCOS(&bed.context, &bed.cosContext, image.data(), image.size(),
					    &ProgressLog::callback, &log),
		  COS_DEV_STORAGE_ERROR);
	// The third record is never sent after the refusal.
	EXPECT_EQ(hid.requests().size(), 2u);
	// The progress for the second record is 23 × 100 / 142, which is 16. No 100 is reported on
	// failure.
	EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0, 16 }));
}

TEST(RecordLoaders, BrokenImagesAreRefusedBeforeAnythingIsSent)
{
	const std::vector<Bytes> records = { record(0xD6, 0, 16, 1), record(0xD6, 0, 100, 2) };
	// The image is 23 + 107 bytes. One byte short of the second record's data.
	Bytes cut = join(records);
	cut.pop_back();
	Bytes headerOnly = join(records);
	// The first record plus five of the second record's seven header bytes.
	headerOnly.resize(23 + 5);
	for (const Bytes &image : { cut, headerOnly }) {
		HidKeySim hid;
		hid.setHandler([](const Bytes &) { return Bytes{ 0x90, 0x00 }; });
		FactoryBed bed(hid, 31);
		FpModuleSim serial(FpModuleSim::Link::Serial);
		FactoryBed serialBed(serial, 32);
		// Shared by both calls, so an empty log shows that neither call reported progress.
		ProgressLog log;
		EXPECT_EQ(COSAPI_FPModule_UpdateCOS(&bed.context, &bed.cosContext, image.data(),
						    image.size(), &ProgressLog::callback, &log),
			  COS_ARGUMENTBAD);
		EXPECT_EQ(COSAPI_FPModule_UpdateCOS(&serialBed.context, &serialBed.cosContext,
						    image.data(), image.size(),
						    &ProgressLog::callback, &log),
			  COS_ARGUMENTBAD);
		EXPECT_TRUE(hid.requests().empty());
		// Both loaders check the whole image before sending, so no request reaches either
		// simulator.
		EXPECT_TRUE(serial.requests().empty());
		EXPECT_TRUE(log.reports.empty());
	}
}

TEST(RecordLoaders, RecordsTooLongForTheirCarrierAreRefusedFirst)
{
	/* A first record that fits, then one whose APDU a HID request cannot
	 * announce (7 + 65,535 bytes) and a module frame cannot carry. */
	const Bytes image = join({ record(0xD6, 0, 4, 1), record(0xD6, 0, 0xFFFF, 2) });
	HidKeySim hid;
	hid.setHandler([](const Bytes &) { return Bytes{ 0x90, 0x00 }; });
	FactoryBed bed(hid, 184);
	// Null callback and user data are accepted.
	EXPECT_EQ(COSAPI_FPModule_UpdateCOS(&bed.context, &bed.cosContext, image.data(), image.size(),
					    nullptr, nullptr),
		  COS_DATA_LEN_ERROR);
	// Refused even though the first record fits, so lengths are checked before anything is sent.
	EXPECT_TRUE(hid.requests().empty());
	FpModuleSim serial(FpModuleSim::Link::Serial);
	FactoryBed serialBed(serial, 32);
	EXPECT_EQ(COSAPI_FPModule_UpdateCOS(&serialBed.context, &serialBed.cosContext, image.data(),
					    image.size(), nullptr, nullptr),
		  COS_DATA_LEN_ERROR);
	EXPECT_TRUE(serial.requests().empty());
}

TEST(RecordLoaders, HidLoaderEdges)
{
	HidKeySim hid;
	hid.setHandler([](const Bytes &) { return Bytes{ 0x90, 0x00 }; });
	FactoryBed bed(hid, 31);
	const Bytes one = record(0x20, 0, 0, 1);
	ProgressLog log;
	ASSERT_EQ(COSAPI_FPModule_UpdateCOS(&bed.context, &bed.cosContext, one.data(), one.size(),
					    &ProgressLog::callback, &log),
		  COS_OK);
	// A zero-length record goes as its seven header bytes, with the spare byte as 00.
	EXPECT_EQ(hid.requests(), (std::vector<Bytes>{ hex("84200102 000000") }));
	EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0, 100 }));
	// updateCOS called directly with a last argument of 0 or 3 is an argument error.
	for (int selector : { 0, 3 })
		EXPECT_EQ(bed.dev()->updateCOS(bed.device.handle(), &bed.cosContext, one.data(),
					       one.size(), kNoCallback, kNoUser, selector),
			  COS_ARGUMENTBAD);
	_COSAPI_DevInfo info;
	// On this loader, flags 0 is not supported; type 212 answered COS_OK for the same call.
	EXPECT_EQ(bed.dev()->getDeviceInfo(bed.device.handle(), &bed.cosContext, 0, &info),
		  COS_NOT_SUPPORTED);
	size_t length = 8;
	Bytes out(8);
	// The raw command set is refused here. A plain SendCommand, however, goes through, as shown
	// below.
	EXPECT_EQ(COSAPI_SendCommandEx(&bed.context, &bed.cosContext, COSAPI_CMDSET_RAW, one.data(),
				       one.size(), out.data(), &length),
		  COS_NOT_SUPPORTED);
	/* The raw command goes as it is, the reply comes back unmapped. */
	ASSERT_EQ(COSAPI_SendCommand(&bed.context, &bed.cosContext, one.data(), one.size(), nullptr,
				     &length),
		  COS_OK);
	// The reply is the handler's two status bytes, 90 00.
	EXPECT_EQ(length, 2u);
	EXPECT_EQ(hid.requests().back(), one);
}

TEST(RecordLoaders, SerialRecordLoader)
{
	FpModuleSim sim(FpModuleSim::Link::Serial);
	FactoryBed bed(sim, 32);
	ASSERT_TRUE(bed.ready());
	EXPECT_NE(bed.devAs<DevAPI_SerialFPLoader>(), nullptr);
	// Records of 10 and 12 bytes, 22 in all. The second record starts at 10 × 100 / 22, which is
	// 45.
	const std::vector<Bytes> records = { record(0x10, 0x33, 3, 5), record(0x11, 0x00, 5, 6) };
	const Bytes image = join(records);
	ProgressLog log;
	ASSERT_EQ(COSAPI_FPModule_UpdateCOS(&bed.context, &bed.cosContext, image.data(), image.size(),
					    &ProgressLog::callback, &log),
		  COS_OK);
	const auto requests = sim.requests();
	ASSERT_EQ(requests.size(), 2u);
	Bytes reassembled;
	for (size_t i = 0; i < requests.size(); ++i) {
		EXPECT_TRUE(requests[i].crcOk);
		EXPECT_EQ(requests[i].command, 0xEE);
		// Body byte 0 is the command 0xEE, and the rest is the record itself.
		reassembled.insert(reassembled.end(), requests[i].body.begin() + 1,
				   requests[i].body.end());
		EXPECT_TRUE(requests[i].hasTimeout);
		// Each record is sent with an 800 ms time-out of its own.
		EXPECT_EQ(requests[i].timeoutMs, 800u);
	}
	/* Unchanged, the spare byte included. */
	EXPECT_EQ(reassembled, image);
	EXPECT_EQ(log.reports, (std::vector<unsigned long>{ 0, 45, 100 }));

	/* Nothing to download on this loader. */
	log.reports.clear();
	// Succeeds without sending and without reporting progress.
	EXPECT_EQ(COSAPI_FPModule_DownloadCOS(&bed.context, &bed.cosContext, image.data(),
					      image.size(), &ProgressLog::callback, &log),
		  COS_OK);
	EXPECT_TRUE(log.reports.empty());
	EXPECT_EQ(sim.requests().size(), 2u);

	/* The feature byte: the loader's first data byte plus one. */
	sim.script(0xEE, { FpReply::ok({ 0xFF, 0x10 }), FpReply::ok({ 0x41 }), FpReply::ok({}) });
	_COSAPI_DevInfo info;
	ASSERT_EQ(COSAPI_GetDeviceInfo(&bed.context, &bed.cosContext, COSAPI_DEVINFO_FEATUREWORD,
				       &info),
		  COS_OK);
	EXPECT_EQ(info.featureWord, 0x00u);
	ASSERT_EQ(COSAPI_GetDeviceInfo(&bed.context, &bed.cosContext, COSAPI_DEVINFO_FEATUREWORD,
				       &info),
		  COS_OK);
	EXPECT_EQ(info.featureWord, 0x42u);
	EXPECT_EQ(sim.requests().back().body, hex("EE E0EE0000000000"));
	EXPECT_EQ(COSAPI_GetDeviceInfo(&bed.context, &bed.cosContext, COSAPI_DEVINFO_FEATUREWORD,
				       &info),
		  COS_RECEIVE_DATA_INVALID);
	EXPECT_EQ(COSAPI_GetDeviceInfo(&bed.context, &bed.cosContext, 0x8, &info), COS_NOT_SUPPORTED);

	/* Only the lowest byte of the field changes, and the request runs
	 * with the caller's context. */
	bed.cosContext.hasTimeout = 1;
	bed.cosContext.timeout = 200;
	sim.script(0xEE, { FpReply::ok({ 0x41 }) });
	// Preset so the test can show that the upper three bytes survive the query.
	info.featureWord = 0xAABBCC00u;
	ASSERT_EQ(bed.dev()->getDeviceInfo(bed.device.handle(), &bed.cosContext,
					   COSAPI_DEVINFO_FEATUREWORD, &info),
		  COS_OK);
	EXPECT_EQ(info.featureWord, 0xAABBCC42u);
	EXPECT_TRUE(sim.requests().back().hasTimeout);
	// Unlike the update's 800 ms, this query runs with the caller's 200 ms time-out.
	EXPECT_EQ(sim.requests().back().timeoutMs, 200u);

	/* A raw command and type 1 are ready module frames (the framing adds
	 * the CRC), type 2 raw bytes, others no type of this loader. */
	const Bytes frame = hex("EF01FFFF 00 00 0001 A9");
	Bytes out(64);
	// Type 0 goes through plain SendCommand and the binary set through SendCommandEx; both must
	// arrive as module frames.
	for (int type : { 0, COSAPI_CMDSET_BINARY }) {
		SCOPED_TRACE(type);
		size_t length = out.size();
		const size_t before = sim.requests().size();
		ASSERT_EQ(type ? COSAPI_SendCommandEx(&bed.context, &bed.cosContext, type, frame.data(),
						      frame.size(), out.data(), &length)
			       : COSAPI_SendCommand(&bed.context, &bed.cosContext, frame.data(),
						    frame.size(), out.data(), &length),
			  COS_OK);
		ASSERT_EQ(sim.requests().size(), before + 1);
		EXPECT_TRUE(sim.requests().back().moduleFrame);
		EXPECT_TRUE(sim.requests().back().crcOk);
		// The simulator reads 0xA9 as the frame's command byte.
		EXPECT_EQ(sim.requests().back().command, 0xA9);
	}
	size_t length = out.size();
	// The APDU set is not a type this loader takes.
	EXPECT_EQ(COSAPI_SendCommandEx(&bed.context, &bed.cosContext, COSAPI_CMDSET_APDU, frame.data(),
				       frame.size(), out.data(), &length),
		  COS_NOT_SUPPORTED);
}

/* A module-frame packet as the M630 image holds it. */
Bytes packet(uint8_t command, const Bytes &data)
{
	// EF 01, four address bytes, a big-endian body length of data plus one, the command, the data,
	// and two trailing bytes.
	Bytes p = { 0xEF, 0x01, 0xAA, 0xBB, 0xCC, 0xDD };
	const size_t body = data.size() + 1;
	p.push_back(static_cast<uint8_t>(body >> 8));
	p.push_back(static_cast<uint8_t>(body));
	p.push_back(command);
	p.insert(p.end(), data.begin(), data.end());
	p.push_back(0x12);
	p.push_back(0x34);
	return p;
}

// A serial simulator scripted as the M630 chip. One request is answered with the held count,
// big-endian, followed by two zero bytes. Another is answered with 78 56 34 12 00. Every other
// request's body is stored in packets and acknowledged.
struct M630Chip {
	explicit M630Chip(uint16_t held) : held(held)
	{
		sim.setHandler([this](const FpRequest &r) {
			// Reads this->held when each request arrives, so the reply uses the count set at
			// construction.
			if (r.body == hex("EE E0010000000000"))
				return FpReply::ok({ static_cast<uint8_t>(this->held >> 8),
						     static_cast<uint8_t>(this->held), 0x00, 0x00 });
			if (r.body == hex("EE E0040000000000"))
				return FpReply::ok({ 0x78, 0x56, 0x34, 0x12, 0x00 });
			packets.push_back(r.body);
			return FpReply::ok();
		});
	}
	uint16_t held;
	std::vector<Bytes> packets;
	FpModuleSim sim{ FpModuleSim::Link::Serial };
};

TEST(RecordLoaders, M630ResumesAfterThePacketsItHolds)
{
	const std::vector<Bytes> packets = { packet(0x31, syntheticImage(40, 1)),
					     packet(0x32, syntheticImage(90, 2)), packet(0x33, {}) };
	const Bytes image = join(packets);
	const struct {
		uint16_t held;
		size_t firstSent;
		std::vector<unsigned long> progress;
	} rows[] = {
		/* Packets at 0, 50 and 150 of 161 bytes. */
		{ 0, 0, { 0, 31, 93, 100 } },
		{ 2, 2, { 0, 31, 93, 100 } },
		{ 3, 3, { 0, 31, 93, 100 } },
		{ 9, 3, { 0, 31, 93, 100 } },
	};
	// The held count chooses the first packet sent. A count beyond the three packets sends none.
	// Progress is the same in every row, skipped packets included.
	for (const auto &row : rows) {
		SCOPED_TRACE(row.held);
		M630Chip chip(row.held);
		FactoryBed bed(chip.sim, 34);
		ASSERT_TRUE(bed.ready());
		EXPECT_NE(bed.devAs<DevAPI_SerialM630Loader>(), nullptr);
		ProgressLog log;
		ASSERT_EQ(COSAPI_FPModule_UpdateCOS(&bed.context, &bed.cosContext, image.data(),
						    image.size(), &ProgressLog::callback, &log),
			  COS_OK);
		std::vector<Bytes> expected;
		for (size_t i = row.firstSent; i < packets.size(); ++i)
			expected.push_back(Bytes(packets[i].begin() + 8, packets[i].end() - 2));
		EXPECT_EQ(chip.packets, expected);
		EXPECT_EQ(log.reports, row.progress);
	}

	/* A resume reply of three data bytes sends no packet. */
	M630Chip chip(0);
	// The resume reply has three data bytes where the held count came with four. The update is
	// refused before any packet is sent.
	chip.sim.script(0xEE, { FpReply::ok({ 0, 0, 0 }) });
	FactoryBed bed(chip.sim, 34);
	EXPECT_EQ(COSAPI_FPModule_UpdateCOS(&bed.context, &bed.cosContext, image.data(), image.size(),
					    nullptr, nullptr),
		  COS_RECEIVE_DATA_INVALID);
	EXPECT_TRUE(chip.packets.empty());

	/* The feature word is asked whatever the flags. */
	_COSAPI_DevInfo info;
	info.featureWord = 0;
	ASSERT_EQ(bed.dev()->getDeviceInfo(bed.device.handle(), &bed.cosContext, 0, &info), COS_OK);
	// The bytes 78 56 34 12 are read low byte first, giving 0x12345678.
	EXPECT_EQ(info.featureWord, 0x12345678u);
}

TEST(RecordLoaders, M630TextDownload)
{
	const struct {
		std::string image;
		COSRet result;
		std::vector<std::string> lines;
	} rows[] = {
		{ "U0102\nUABCD\nXjunk\nU99\n", COS_OK, { "0102", "ABCD" } },
		{ "U\nU7\n", COS_OK, { "", "7" } },
		/* A last line without its line feed: refused before anything goes. */
		{ "U0102\nU0304", COS_ARGUMENTBAD, {} },
		{ "U0102\nU", COS_ARGUMENTBAD, {} },
		{ "", COS_OK, {} },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.image);
		RwbLineSim rwb;
		FactoryBed bed(rwb, 34);
		ASSERT_TRUE(bed.ready());
		const Bytes image = textBytes(row.image);
		ProgressLog log;
		// A successful download ends its progress with 100; a refused image reports nothing.
		EXPECT_EQ(COSAPI_FPModule_DownloadCOS(&bed.context, &bed.cosContext, imageData(image),
						      image.size(), &ProgressLog::callback, &log),
			  row.result);
		EXPECT_EQ(rwb.lines(), row.lines);
		if (row.result == COS_OK) {
			ASSERT_FALSE(log.reports.empty());
			EXPECT_EQ(log.reports.back(), 100u);
		} else {
			EXPECT_TRUE(log.reports.empty());
		}
	}

	RwbLineSim rwb;
	// The second line is answered 6581. The download stops there, so the third line is never sent.
	rwb.statusAt(1, 0x6581);
	FactoryBed bed(rwb, 34);
	const Bytes image = textBytes("U01\nU02\nU03\n");
	EXPECT_EQ(COSAPI_FPModule_DownloadCOS(&bed.context, &bed.cosContext, image.data(),
					      image.size(), nullptr, nullptr),
		  COS_DEV_STORAGE_ERROR);
	EXPECT_EQ(rwb.lines(), (std::vector<std::string>{ "01", "02" }));

	/* The speed switch: 115,200 baud only. */
	EXPECT_EQ(COSAPI_SwitchSerialParameter(&bed.context, &bed.cosContext, 9600, 0, 8, 0, 1),
		  COS_ARGUMENTBAD);
	// The refused rate added no line.
	EXPECT_EQ(rwb.lines().size(), 2u);
	ASSERT_EQ(COSAPI_SwitchSerialParameter(&bed.context, &bed.cosContext, 115200, 0, 8, 0, 1),
		  COS_OK);
	// The accepted switch goes as one more line to the chip.
	EXPECT_EQ(rwb.lines().back(), "0060115200");
	/* A refused switch is the chip's status word. */
	rwb.statusAt(3, 0x6581);
	EXPECT_EQ(COSAPI_SwitchSerialParameter(&bed.context, &bed.cosContext, 115200, 0, 8, 0, 1),
		  COS_DEV_STORAGE_ERROR);
}

} /* namespace */
