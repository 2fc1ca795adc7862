/* The update procedure against a scripted module that switches between its
 * application firmware and its boot loader. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DriverConfigFixture.h"
#include "devices/FirmwareUpdater.h"
#include "kvbio_util_flags.h"
#include "support/RecordingSyslog.h"

namespace {

// Type codes the scripted module enumerates under. 40 and 41 are the two types that
// writeUpdateConfig lists as loader types, so any other type a test uses, such as 99 or 22, is one
// the updater does not recognise.
const _COSAPI_COSTYPE kAppType = 21;
const _COSAPI_COSTYPE kLoaderType = 40;
const _COSAPI_COSTYPE kOtherLoaderType = 41;

/* A module as the library sees it: enumerated under the application type or,
 * after the switch, under a loader type. */
class ScriptedModule : public FirmwareDeviceOps
{
public:
	// Firmware text that getDeviceInfo hands back. The default differs in its build from the
	// table's first row (6.4.37 against 6.4.43), so an update is due unless a test changes this.
	std::string version = "V6.4.37_01|";
	// Which side the module is on. enumDevice and connect both consult it; toLoader, clearCOS and
	// a successful write change it.
	bool inLoader = false;
	// When set, toLoader records the request and then fails without entering the loader.
	bool switchFails = false;
	// When false, the standard loader element is missing from a loader-mode enumeration, so only
	// extraLoaders can show up.
	bool loaderShowsUp = true;
	// Counts down: each write made while it is above zero fails with COS_DEV_CHECKDATA_FAIL and
	// lowers it by one.
	int writeFailures = 0;
	// Type enumerated in application mode. Setting it to another value makes the module come back
	// under an unexpected type after a write.
	_COSAPI_COSTYPE typeAfterUpdate = kAppType;
	// Elements enumerated in loader mode ahead of the standard loader, in this order.
	std::vector<_COSAPI_ENUM_ELEMENT> extraLoaders;

	// Counts every connect call, refused ones included, so zero proves the module was never
	// touched.
	int connects = 0;
	int clears = 0;
	// Raised by each accepted connect and lowered by each disconnect. A final value of 0 means
	// every opened connection was closed again.
	int openConnections = 0;
	std::vector<bool> switches; /* newVersion flag of each switch */
	std::vector<std::string> loaderPaths; /* path of each loader connection */
	// A copy of the image passed to each write attempt, failed ones included.
	std::vector<std::vector<uint8_t>> writes;

	// Zeroes the whole element before filling it, so unused fields compare equal. snprintf cuts a
	// path that does not fit and still terminates it.
	static _COSAPI_ENUM_ELEMENT element(_COSAPI_COSTYPE type, const char *path)
	{
		_COSAPI_ENUM_ELEMENT e;
		std::memset(&e, 0, sizeof(e));
		e.costype = type;
		std::snprintf(e.path, sizeof(e.path), "%s", path);
		return e;
	}

	// Builds the list the current mode would show, then copies at most *count entries and reports
	// how many it copied. After a successful write the application element's path becomes
	// usb:after, which shows whether the caller enumerated again.
	COSRet enumDevice(_cosDeviceContext &, _COSAPI_ENUM_ELEMENT *elements,
			  size_t *count) override
	{
		std::vector<_COSAPI_ENUM_ELEMENT> present;
		if (inLoader) {
			present = extraLoaders;
			if (loaderShowsUp)
				present.push_back(element(kLoaderType, "usb:loader"));
		} else {
			present.push_back(element(typeAfterUpdate, updated ? "usb:after" : "usb:app"));
		}
		// Clamps to the caller's capacity, so a caller asking for 1 entry gets only the first
		// listed loader.
		size_t n = std::min(*count, present.size());
		std::copy(present.begin(), present.begin() + static_cast<long>(n), elements);
		*count = n;
		return COS_OK;
	}

	// Refuses with COS_DEV_STATE_INVALID any element whose side does not match the current mode.
	// The connection handle it returns is just this object.
	COSRet connect(const _COSAPI_ENUM_ELEMENT &e, _cosDeviceContext &,
		       _COSAPIContext **connection) override
	{
		++connects;
		// Any type other than kAppType counts as a loader element, the unlisted types included.
		bool loaderElement = e.costype != kAppType;
		if (inLoader != loaderElement)
			return COS_DEV_STATE_INVALID;
		if (loaderElement)
			loaderPaths.push_back(e.path);
		++openConnections;
		*connection = reinterpret_cast<_COSAPIContext *>(this);
		return COS_OK;
	}

	COSRet disconnect(_COSAPIContext *, _cosDeviceContext *) override
	{
		--openConnections;
		return COS_OK;
	}

	COSRet getDeviceInfo(_COSAPIContext *, _cosDeviceContext &, uint32_t flags,
			     _COSAPI_DevInfo &info) override
	{
		// Fails the test if the updater asks for anything but the firmware version.
		EXPECT_EQ(flags, COSAPI_DEVINFO_FIRMWAREVERSION);
		std::snprintf(info.firmwareVersion, sizeof(info.firmwareVersion), "%s",
			      version.c_str());
		return COS_OK;
	}

	COSRet toLoader(_COSAPIContext *, _cosDeviceContext &, bool newVersion) override
	{
		// Recorded before the failure check, so a refused switch still shows up in switches.
		switches.push_back(newVersion);
		if (switchFails)
			return COS_DEV_RUN_COMMAND_FAIL;
		inLoader = true;
		return COS_OK;
	}

	COSRet updateCOS(_COSAPIContext *, _cosDeviceContext &, const uint8_t *image, size_t size,
			 COSAPI_ProgressCallback callback, void *user) override
	{
		// Recorded before the failure check; a failed write leaves the module in its loader for
		// the retry.
		writes.emplace_back(image, image + size);
		if (writeFailures > 0) {
			--writeFailures;
			return COS_DEV_CHECKDATA_FAIL;
		}
		// Reports 100% progress only on success, then returns to application mode and marks the
		// module updated for enumDevice.
		if (callback)
			callback(user, 100);
		inLoader = false;
		updated = true;
		return COS_OK;
	}

	COSRet clearCOS(_COSAPIContext *, _cosDeviceContext &) override
	{
		++clears;
		// An erase moves the module into its loader.
		inLoader = true; /* an erased module only has its loader */
		return COS_OK;
	}
	COSRet downloadCOS(_COSAPIContext *c, _cosDeviceContext &ctx, const uint8_t *image,
			   size_t size, COSAPI_ProgressCallback callback, void *user) override
	{
		// Downloads share the write path, so writes, failure counts and the mode change behave the
		// same for both.
		return updateCOS(c, ctx, image, size, callback, user);
	}

private:
	// Set only by a successful write; from then on the application element is enumerated as
	// usb:after.
	bool updated = false;
};

/* An image of a real row's size with a recognisable pattern. */
std::vector<uint8_t> syntheticImage(size_t size)
{
	// Byte i is the low byte of i*31 + i/256. For example, i = 257 gives 7967 + 1 = 7968, and 7968
	// mod 256 = 32.
	std::vector<uint8_t> image(size);
	for (size_t i = 0; i < size; ++i)
		image[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
	return image;
}

class FirmwareUpdaterTest : public kvtest::DriverConfigTest
{
protected:
	// Row 0 carries an image with version 6.4.43 under the name melfin_6443; row 1 has the same
	// kind of name but no image. The configuration then selects row 0 with updates enabled.
	void SetUp() override
	{
		DriverConfigTest::SetUp();
		table.emplace_back(syntheticImage(249832), "V6.4.43_01|", "melfin_6443");
		table.emplace_back(std::vector<uint8_t>(), "V6.3.42_01|", "melfin_6342");
		writeUpdateConfig("melfin_6443", 1);
	}

	// Adds the enable flag, the loader types 40 and 41, and the image name to the first supported
	// COS type. It then reloads the configuration so the updater reads the new values.
	void writeUpdateConfig(const char *imageName, int valid)
	{
		Json root(cJSON_Parse(kvtest::baseConfigJson()));
		cJSON *cos = cJSON_GetArrayItem(cJSON_GetObjectItem(root.get(), "support_cos_types"), 0);
		cJSON_AddNumberToObject(cos, "update_firmware_valid", valid);
		cJSON_AddItemToObject(cos, "loader_cos_types", cJSON_Parse("[40, 41]"));
		cJSON_AddStringToObject(cos, "update_fw_name", imageName);
		writeConfig(kvtest::printJson(root.get()));
		ConfigManager::getInstance()->loadConfig(1);
	}

	// Each call gets a fresh zeroed context. element is passed by reference, so a successful
	// update rewrites element.path, which the tests inspect.
	COSRet update()
	{
		_cosDeviceContext context;
		std::memset(&context, 0, sizeof(context));
		return updater.try_update_firmware(element, context);
	}

	// Reloads the configuration before reading the update flag.
	bool flagStored()
	{
		ConfigManager::getInstance()->loadConfig(1);
		return KVBio_Util_GetUpdateFWFlag();
	}

	using Json = kvtest::Json;
	std::vector<firmware_configure> table;
	ScriptedModule module;
	// Declared after table and module, so both are constructed before the updater that receives
	// them.
	FirmwareUpdater updater{module, table};
	_COSAPI_ENUM_ELEMENT element = ScriptedModule::element(kAppType, "usb:app");
};

TEST_F(FirmwareUpdaterTest, DifferentBuildIsWrittenThroughTheLoaderAndRemembered)
{
	cosapi::test::RecordingSyslog log;
	ASSERT_EQ(update(), COS_OK);
	// Exactly one switch, using the first command variant, because 6.4.37 is not on the old
	// 3.0/3.1 loader line.
	EXPECT_EQ(module.switches, std::vector<bool>{false});
	ASSERT_EQ(module.writes.size(), 1u);
	EXPECT_EQ(module.writes[0], table[0].image);
	// usb:after shows the updater enumerated again after the write and handed back the module's
	// new element.
	EXPECT_STREQ(element.path, "usb:after");
	EXPECT_EQ(module.openConnections, 0);
	/* Once after the switch, once after the write. */
	EXPECT_EQ(clock.sleeps(), (std::vector<uint64_t>{1100000, 1100000}));
	// The update flag is set once the write has succeeded.
	EXPECT_TRUE(flagStored());

	/* Updated: the module is not touched again. */
	module.connects = 0;
	EXPECT_EQ(update(), COS_OK);
	// With the flag set, the second call returns without connecting at all.
	EXPECT_EQ(module.connects, 0);
}

TEST_F(FirmwareUpdaterTest, SameBuildLeavesTheModuleAlone)
{
	// Only the last field differs from the table's 6.4.43, and the update rule ignores that field.
	module.version = "V6.4.43_02|";
	EXPECT_EQ(update(), COS_OK);
	EXPECT_TRUE(module.switches.empty());
	EXPECT_EQ(module.openConnections, 0);
	EXPECT_STREQ(element.path, "usb:app");
	EXPECT_FALSE(flagStored());
}

TEST_F(FirmwareUpdaterTest, OldLoaderLineUsesTheSecondSwitchCommand)
{
	// A 3.0.70 image over a 3.0.69 module: that module version selects the second switch command,
	// so toLoader receives true.
	table[0] = firmware_configure(syntheticImage(188952), "V3.0.70_01|", "melfin_6443");
	module.version = "V3.0.69_01|";
	EXPECT_EQ(update(), COS_OK);
	EXPECT_EQ(module.switches, std::vector<bool>{true});
}

TEST_F(FirmwareUpdaterTest, ModuleAlreadyInItsLoaderUsesTheFirstListedLoader)
{
	// The module starts in its loader and enumerates type 41, then the unlisted type 99, then the
	// standard type 40 loader.
	module.inLoader = true;
	module.extraLoaders.push_back(ScriptedModule::element(kOtherLoaderType, "usb:first"));
	module.extraLoaders.push_back(ScriptedModule::element(99, "usb:unlisted"));
	ASSERT_EQ(update(), COS_OK);
	// Only the first element with a listed loader type is connected, and no switch is requested.
	EXPECT_EQ(module.loaderPaths, std::vector<std::string>{"usb:first"});
	EXPECT_TRUE(module.switches.empty());
	EXPECT_STREQ(element.path, "usb:after");
}

TEST_F(FirmwareUpdaterTest, FailedWriteIsRetriedOnce)
{
	cosapi::test::RecordingSyslog log;
	// One failed write followed by a good one: two attempts, and the call still succeeds.
	module.writeFailures = 1;
	ASSERT_EQ(update(), COS_OK);
	EXPECT_EQ(module.writes.size(), 2u);
	std::vector<std::string> lines = log.messages();
	auto failed = std::find_if(lines.begin(), lines.end(), [](const std::string &l) {
		// Matched as the updater logs it, including the spelling and the attempt counter "(1/2)".
		return l.find("update cos faild(1/2): 0x80000030") != std::string::npos;
	});
	auto success = std::find_if(lines.begin(), lines.end(), [](const std::string &l) {
		return l.find("update firmware success") != std::string::npos;
	});
	ASSERT_NE(failed, lines.end());
	ASSERT_NE(success, lines.end());
	// The iterators compare positions, so this proves the failure was logged before the success.
	EXPECT_LT(failed, success);
	EXPECT_TRUE(flagStored());
}

TEST_F(FirmwareUpdaterTest, TwoFailedWritesReportTheLibraryCode)
{
	// Both attempts fail: the library's own code is returned, the connection is closed and the
	// flag stays clear.
	module.writeFailures = 2;
	EXPECT_EQ(update(), COS_DEV_CHECKDATA_FAIL);
	EXPECT_EQ(module.writes.size(), 2u);
	EXPECT_EQ(module.openConnections, 0);
	EXPECT_FALSE(flagStored());
}

TEST_F(FirmwareUpdaterTest, RefusedSwitchConnectsNormallyAndStopsTrying)
{
	// A refused switch ends the attempt with COS_OK: nothing is written and no wait is made.
	module.switchFails = true;
	EXPECT_EQ(update(), COS_OK);
	EXPECT_EQ(module.openConnections, 0);
	EXPECT_TRUE(module.writes.empty());
	EXPECT_TRUE(clock.sleeps().empty());
	module.connects = 0;
	// The second call connects nothing, so a refused switch is not tried again.
	EXPECT_EQ(update(), COS_OK);
	EXPECT_EQ(module.connects, 0);
}

TEST_F(FirmwareUpdaterTest, NoLoaderAfterTheSwitchGivesUpForThisRun)
{
	// After the switch no listed loader appears. The element is left as it was and the flag stays
	// clear.
	module.loaderShowsUp = false;
	EXPECT_EQ(update(), COS_OK);
	EXPECT_TRUE(module.writes.empty());
	EXPECT_STREQ(element.path, "usb:app");
	EXPECT_FALSE(flagStored());
	module.connects = 0;
	// The flag is clear, yet the second call still connects nothing: the updater stops trying
	// without relying on the stored flag.
	EXPECT_EQ(update(), COS_OK);
	EXPECT_EQ(module.connects, 0);
}

TEST_F(FirmwareUpdaterTest, ModuleInLoaderWithoutAListedLoaderFailsEnumeration)
{
	module.inLoader = true;
	module.loaderShowsUp = false;
	module.extraLoaders.push_back(ScriptedModule::element(99, "usb:unlisted"));
	// In its loader with only the unlisted type 99 present, no loader can be chosen and the call
	// reports COS_ENUM_FAIL.
	EXPECT_EQ(update(), COS_ENUM_FAIL);
}

TEST_F(FirmwareUpdaterTest, ModuleBackUnderAnotherTypeLeavesTheFlagClear)
{
	// After the write the module comes back as type 22 instead of the application type. The
	// updater reports an enumeration failure and does not set the flag.
	module.typeAfterUpdate = 22;
	EXPECT_EQ(update(), COS_ENUM_FAIL);
	EXPECT_FALSE(flagStored());
}

TEST_F(FirmwareUpdaterTest, SkippedWithoutTouchingTheModule)
{
	// Each case rewrites the configuration. Disabled updates and a row without an image return
	// COS_OK, while an unknown row name returns COS_FILE_NOT_FOUND.
	struct Case {
		const char *image;
		int valid;
		COSRet expected;
	} cases[] = {
		{"melfin_6443", 0, COS_OK},		/* update disabled */
		{"melfin_6342", 1, COS_OK},		/* row without a built-in image */
		{"melfin_9999", 1, COS_FILE_NOT_FOUND}, /* unknown row */
	};
	for (const Case &c : cases) {
		writeUpdateConfig(c.image, c.valid);
		EXPECT_EQ(update(), c.expected) << c.image;
	}
	// The configuration from the last case is still loaded. An element of a type the configuration
	// does not list is refused as not supported.
	element.costype = 22;
	EXPECT_EQ(update(), COS_NOT_SUPPORTED);
	// None of the four skips connected to the module.
	EXPECT_EQ(module.connects, 0);
}

TEST_F(FirmwareUpdaterTest, FlagAlreadySetSkips)
{
	// With the flag already set before the first call, the updater does nothing.
	KVBio_Util_SetUpdateFWFlag();
	EXPECT_EQ(update(), COS_OK);
	EXPECT_EQ(module.connects, 0);
}

class FirmwareDownloadTest : public FirmwareUpdaterTest
{
protected:
	void SetUp() override
	{
		FirmwareUpdaterTest::SetUp();
		// Starts again from the base configuration and adds only the download settings, with type
		// 40 as the raw loader.
		Json root(cJSON_Parse(kvtest::baseConfigJson()));
		cJSON *cos = cJSON_GetArrayItem(cJSON_GetObjectItem(root.get(), "support_cos_types"), 0);
		cJSON_AddNumberToObject(cos, "download_firmware_valid", 1);
		cJSON_AddItemToObject(cos, "raw_loader_cos_types", cJSON_Parse("[40]"));
		cJSON_AddStringToObject(cos, "download_fw_name", "melfin_6443");
		writeConfig(kvtest::printJson(root.get()));
		ConfigManager::getInstance()->loadConfig(1);
	}

	// Same as update() but drives the download path.
	COSRet download()
	{
		_cosDeviceContext context;
		std::memset(&context, 0, sizeof(context));
		return updater.try_download_firmware(element, context);
	}
};

TEST_F(FirmwareDownloadTest, OtherVersionIsErasedThenDownloadedOnce)
{
	ASSERT_EQ(download(), COS_OK);
	// A different build is erased once and then downloaded once. The waits are 800000 after the
	// erase and 1100000 after the download.
	EXPECT_EQ(module.clears, 1);
	ASSERT_EQ(module.writes.size(), 1u);
	EXPECT_EQ(module.writes[0], table[0].image);
	EXPECT_EQ(clock.sleeps(), (std::vector<uint64_t>{800000, 1100000}));
	EXPECT_STREQ(element.path, "usb:app"); /* not searched for again */
	ConfigManager::getInstance()->loadConfig(1);
	EXPECT_TRUE(KVBio_Util_GetDownloadFWFlag());
	// A download sets its own flag and leaves the update flag clear.
	EXPECT_FALSE(KVBio_Util_GetUpdateFWFlag());

	module.connects = 0;
	EXPECT_EQ(download(), COS_OK);
	// With the download flag set, the second call does not connect.
	EXPECT_EQ(module.connects, 0);
}

TEST_F(FirmwareDownloadTest, SameVersionIsLeftAlone)
{
	// Only the last field differs from the table row, so no erase is made and no connection is
	// left open.
	module.version = "V6.4.43_05|";
	EXPECT_EQ(download(), COS_OK);
	EXPECT_EQ(module.clears, 0);
	EXPECT_EQ(module.openConnections, 0);
}

} /* namespace */
