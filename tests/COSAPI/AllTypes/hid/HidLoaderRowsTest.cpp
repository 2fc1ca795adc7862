/* Every HID loader type connects through COSAPI_Connect to its simulated
 * loader on an emulated HID device of its device kind and downloads a
 * small seeded image, which the simulator reassembles byte for byte while
 * the progress reaches 100. */
#include <gtest/gtest.h>

#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/Loader/LoaderSettings.h"
#include "COSAPI/DeviceAPI/loader/LoaderTestSupport.h"
#include "HidRows.h"
#include "sim/hidkey/HidKeySim.h"
#include "sim/loaders/BlockLoaderModel.h"

namespace {

using namespace hidrows;
using loadertest::ProgressLog;
using cosapi::sim::HidKeySim;
using Bytes = std::vector<uint8_t>;

class HidLoaderRows : public HidRowTest
{
protected:
	static void expectFullProgress(const ProgressLog &progress)
	{
		ASSERT_FALSE(progress.reports.empty());
		EXPECT_EQ(progress.reports.front(), 0u);
		EXPECT_EQ(progress.reports.back(), 100u);
		for (size_t i = 1; i < progress.reports.size(); ++i)
			EXPECT_LE(progress.reports[i - 1], progress.reports[i]);
	}

	void records();
	void blocks();
};

/* The record loaders' image is a list of commands, each sent whole:
 * CLA INS P1 P2, 00, the data length low byte first, the data. */
void HidLoaderRows::records()
{
	const uint32_t seed = static_cast<uint32_t>(GetParam().costype);
	const Bytes lengths = seededBytes(16, seed);
	std::vector<Bytes> commands;
	Bytes image;
	for (size_t i = 0; i < lengths.size(); ++i) {
		const size_t lc = 120 + lengths[i];
		Bytes command = { 0x84, 0xD6, static_cast<uint8_t>(i), 0x00, 0x00,
				  static_cast<uint8_t>(lc), static_cast<uint8_t>(lc >> 8) };
		const Bytes data = seededBytes(lc, seed * 100 + static_cast<uint32_t>(i));
		command.insert(command.end(), data.begin(), data.end());
		image.insert(image.end(), command.begin(), command.end());
		commands.push_back(command);
	}

	HidKeySim hid;
	hid.setHandler([](const Bytes &) { return Bytes{ 0x90, 0x00 }; });
	HidKeyRow row(GetParam(), hid);
	ASSERT_NO_FATAL_FAILURE(row.open());
	_COSAPIContext *c = row.context();
	ProgressLog progress;
	ASSERT_EQ(COSAPI_FPModule_UpdateCOS(c, nullptr, image.data(), image.size(),
					    &ProgressLog::callback, &progress),
		  COS_OK);
	EXPECT_EQ(hid.requests(), commands);
	Bytes joined;
	for (const Bytes &request : hid.requests())
		joined.insert(joined.end(), request.begin(), request.end());
	EXPECT_EQ(joined, image);
	expectFullProgress(progress);
	row.finish();
}

/* The block loader enciphers the image in blocks; the simulator deciphers
 * them with its own copy of the key and checks the closing digest. */
void HidLoaderRows::blocks()
{
	const auto settings = cosapi::loader::LoaderSettings::current();
	cosapi::sim::BlockLoaderModel model(
		Bytes(settings.blockKeyInput.begin(), settings.blockKeyInput.end()),
		Bytes(settings.blockKeyDerivation.begin(), settings.blockKeyDerivation.end()));
	HidKeySim hid;
	hid.setHandler([&model](const Bytes &command) { return model.handleWire(command); });
	HidKeyRow row(GetParam(), hid);
	ASSERT_NO_FATAL_FAILURE(row.open());
	_COSAPIContext *c = row.context();
	const Bytes image = seededBytes(4500, static_cast<uint32_t>(GetParam().costype));
	ProgressLog progress;
	ASSERT_EQ(COSAPI_FPModule_UpdateCOS(c, nullptr, image.data(), image.size(),
					    &ProgressLog::callback, &progress),
		  COS_OK);
	EXPECT_EQ(model.image(), image);
	EXPECT_TRUE(model.finished());
	expectFullProgress(progress);
	row.finish();
}

TEST_P(HidLoaderRows, DownloadsASeededImage)
{
	switch (runnerOf(GetParam().costype)) {
	case Runner::RecordLoader: records(); break;
	case Runner::BlockLoader: blocks(); break;
	default: ADD_FAILURE() << "no runner for device type " << GetParam().costype;
	}
}

INSTANTIATE_TEST_SUITE_P(Hid, HidLoaderRows, testing::ValuesIn(rowsOf(Part::Loaders)), rowName);

} /* namespace */
