/* One-time marks in the operation logs: calibration per serial and the
 * custom flags. */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DriverConfigFixture.h"
#include "kvbio_util_flags.h"

using kvtest::DriverConfigTest;

namespace {

// Adds a fixed serial, a counting calibration callback and a helper that writes operation logs on
// top of the configuration fixture.
class CalibrationTest : public DriverConfigTest
{
protected:
	void SetUp() override
	{
		DriverConfigTest::SetUp();
		// The serial bytes run from 0xA0 to 0xBF, so serialText is 64 upper-case hex digits.
		for (size_t i = 0; i < sizeof(serial); ++i)
			serial[i] = static_cast<uint8_t>(0xA0 + i);
	}

	COSRet open()
	{
		// The callback counts every time it is called and returns calibrationResult. Tests read
		// calibrations to see whether calibration actually ran.
		return KVBio_Util_SmartCalibrateSerial(serial, sizeof(serial), [this] {
			++calibrations;
			return calibrationResult;
		});
	}

	// Two upper-case digits per byte: the same form as the serial stored in the calibration mark.
	std::string serialText() const
	{
		std::string text;
		char hex[3];
		for (uint8_t b : serial) {
			std::snprintf(hex, sizeof(hex), "%02X", b);
			text += hex;
		}
		return text;
	}

	void writeLogs(const std::string &entries)
	{
		std::string text = kvtest::baseConfigJson();
		// 20 is the length of the text "operation_logs": [] including its quotes, so only the
		// empty array is replaced with the given entries.
		text.replace(text.find("\"operation_logs\": []"), 20,
			     "\"operation_logs\": [" + entries + "]");
		writeConfig(text);
	}

	uint8_t serial[32];
	int calibrations = 0;
	COSRet calibrationResult = COS_OK;
};

TEST_F(CalibrationTest, CalibratesOncePerSerialAndStoresTheMark)
{
	writeConfig(kvtest::baseConfigJson());
	ASSERT_EQ(open(), COS_OK);
	// The second open finds the mark and does not run the callback.
	ASSERT_EQ(open(), COS_OK);
	EXPECT_EQ(calibrations, 1);

	DevConfigAll *config = nullptr;
	ASSERT_EQ(load(&config), COS_OK);
	ASSERT_EQ(config->getOpLogCount(), 1u);
	EXPECT_EQ(config->getOpLog(0)->getOperation(), "calibrate");
	EXPECT_EQ(config->getOpLog(0)->getSN(), serialText());
	// Once the mark has been stored, a fresh load from the file still skips calibration.
	ASSERT_EQ(open(), COS_OK);
	EXPECT_EQ(calibrations, 1);
}

TEST_F(CalibrationTest, FailedCalibrationIsNotMarkedAndRunsAgain)
{
	writeConfig(kvtest::baseConfigJson());
	// open still returns COS_OK when calibration fails, but no mark is kept. That is why the next
	// open calibrates again, for two runs in total.
	calibrationResult = COS_DEV_FP_COMMON_ERROR;
	ASSERT_EQ(open(), COS_OK);
	calibrationResult = COS_OK;
	ASSERT_EQ(open(), COS_OK);
	ASSERT_EQ(open(), COS_OK);
	EXPECT_EQ(calibrations, 2);

	DevConfigAll *config = nullptr;
	ASSERT_EQ(load(&config), COS_OK);
	ASSERT_EQ(config->getOpLogCount(), 1u);
	EXPECT_EQ(config->getOpLog(0)->getSN(), serialText());
}

TEST_F(CalibrationTest, ManySerialsKeepTheNewestMarksAndTheFlags)
{
	writeConfig(kvtest::baseConfigJson());
	KVBio_Util_SetUpdateFWFlag();
	// The limit applies to each operation separately. The update flag set above does not take a
	// calibration slot.
	const size_t bound = DevConfigAll::kMaxOpLogsPerOperation;
	const size_t extra = 5;
	/* A full log of earlier modules (marked as a calibration marks them,
	 * without a store each), then new modules opened one by one. */
	ConfigManager *manager = ConfigManager::getInstance();
	// Serials 0 to bound - 1 are appended in memory and written out with a single store.
	for (size_t n = 0; n < bound; ++n) {
		serial[0] = static_cast<uint8_t>(n);
		ASSERT_EQ(manager->appendOpLog(serialText().c_str(), "calibrate"), COS_OK);
	}
	ASSERT_EQ(manager->storeConfig(), COS_OK);
	// Each new serial calibrates and adds its mark, pushing out one of the oldest each time.
	for (size_t n = bound; n < bound + extra; ++n) {
		serial[0] = static_cast<uint8_t>(n);
		ASSERT_EQ(open(), COS_OK);
	}
	EXPECT_EQ(calibrations, static_cast<int>(extra));
	const std::string newest = serialText();

	/* The stored file still loads, with the bound's worth of marks. */
	DevConfigAll *config = nullptr;
	ASSERT_EQ(load(&config), COS_OK);
	// There are bound calibration marks plus the single update_firmware entry. The newest mark is
	// at index 0 and the flag sits after the marks.
	ASSERT_EQ(config->getOpLogCount(), bound + 1);
	EXPECT_EQ(config->getOpLog(0)->getSN(), newest);
	EXPECT_EQ(config->getOpLog(bound)->getOperation(), "update_firmware");
	EXPECT_TRUE(KVBio_Util_GetUpdateFWFlag());

	/* The oldest serials lost their marks; the oldest kept one did not. */
	calibrations = 0;
	// Serials 0 to 4 were pushed out, so serial 5 is the oldest one still marked.
	serial[0] = static_cast<uint8_t>(extra);
	ASSERT_EQ(open(), COS_OK);
	EXPECT_EQ(calibrations, 0);
	// Serial 0 has lost its mark, so it calibrates again.
	serial[0] = 0;
	ASSERT_EQ(open(), COS_OK);
	EXPECT_EQ(calibrations, 1);
}

TEST_F(CalibrationTest, LowerCaseOrOtherSerialsDoNotCount)
{
	std::string lower = serialText();
	for (char &c : lower)
		c = static_cast<char>(tolower(c));
	// A lower-case copy of this serial and another serial do not match. Calibration runs and adds
	// a third entry.
	writeLogs("{\"device_sn\": \"" + lower +
		  "\", \"operation\": \"calibrate\", \"timestamp\": \"t\"}, "
		  "{\"device_sn\": \"00\", \"operation\": \"calibrate\", \"timestamp\": \"t\"}");
	ASSERT_EQ(open(), COS_OK);
	EXPECT_EQ(calibrations, 1);
	DevConfigAll *config = nullptr;
	ASSERT_EQ(load(&config), COS_OK);
	EXPECT_EQ(config->getOpLogCount(), 3u);
}

TEST_F(CalibrationTest, ConfigurationFailureIsReportedWithoutCalibrating)
{
	// With no configuration file, the error is returned and the callback is never called.
	EXPECT_EQ(open(), COS_FILE_NOT_FOUND);
	EXPECT_EQ(calibrations, 0);
	// A null serial is refused with COS_ARGUMENTBAD, even though the length is 32.
	EXPECT_EQ(KVBio_Util_SmartCalibrateSerial(nullptr, 32, nullptr), COS_ARGUMENTBAD);
}

TEST_F(CalibrationTest, FailedStoreKeepsTheMarkForThisProcess)
{
	writeConfig(kvtest::baseConfigJson());
	DevConfigAll *config = nullptr;
	// The tree is loaded into memory first. Then the file's directory is removed so that the store
	// fails.
	ASSERT_EQ(ConfigManager::getInstance()->getCurConfig(&config), COS_OK);
	// The in-memory mark still stops the second open from calibrating within this process.
	std::filesystem::remove_all(std::filesystem::path(dir.path() + ConfigManager::kConfigPath)
					    .parent_path());
	ASSERT_EQ(open(), COS_OK);
	ASSERT_EQ(open(), COS_OK);
	EXPECT_EQ(calibrations, 1);
}

TEST_F(CalibrationTest, CustomFlagsAreSetOnceAndMatchExactly)
{
	// Neither "Update_firmware" nor "update_fw" matches the update flag exactly, so the flag reads
	// as clear at first.
	writeLogs("{\"device_sn\": \"0000000000000000\", \"operation\": \"Update_firmware\", "
		  "\"timestamp\": \"t\"}, "
		  "{\"device_sn\": \"0000000000000000\", \"operation\": \"update_fw\", "
		  "\"timestamp\": \"t\"}");
	EXPECT_FALSE(KVBio_Util_GetUpdateFWFlag());
	EXPECT_FALSE(KVBio_Util_GetCustomFlag(nullptr));
	KVBio_Util_SetUpdateFWFlag();
	// A second set adds nothing: there are two written entries plus one new flag entry, three in
	// all, with the new one at index 0.
	KVBio_Util_SetUpdateFWFlag();
	EXPECT_TRUE(KVBio_Util_GetUpdateFWFlag());
	EXPECT_FALSE(KVBio_Util_GetDownloadFWFlag());

	DevConfigAll *config = nullptr;
	ASSERT_EQ(load(&config), COS_OK);
	ASSERT_EQ(config->getOpLogCount(), 3u);
	EXPECT_EQ(config->getOpLog(0)->getOperation(), "update_firmware");
	EXPECT_EQ(config->getOpLog(0)->getSN(), "0000000000000000");
}

TEST_F(CalibrationTest, FlagsWithoutAConfigurationReadAsClear)
{
	EXPECT_FALSE(KVBio_Util_GetDownloadFWFlag());
	// With no configuration loaded, setting the flag has nowhere to go and the flag still reads as
	// clear.
	KVBio_Util_SetDownloadFWFlag(); /* nothing to write into */
	EXPECT_FALSE(KVBio_Util_GetDownloadFWFlag());
}

} /* namespace */
