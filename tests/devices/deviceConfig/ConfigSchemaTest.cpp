/* What the configuration loader accepts and how it reads each key. */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "DriverConfigFixture.h"
#include "devices/ConfiguredDeviceSupport.h"

using kvtest::DriverConfigTest;
using kvtest::Json;

namespace {

// Says which object of the base configuration a case edits: the top level, the first usb_id_table
// element, driver_config, or the first support_cos_types element.
enum class Where { Top, UsbId, Driver, CosType };

// One row of the table: the edit to make and the result load must give. The name also becomes the
// test's name.
struct SchemaCase {
	const char *name;
	Where where;
	const char *key;
	const char *value; /* JSON text; null removes the key */
	COSRet expected;
};

/* The base configuration with one key replaced or removed. */
std::string edited(const SchemaCase &c)
{
	// The base text is parsed again for each case, so every case edits a fresh tree.
	Json root(cJSON_Parse(kvtest::baseConfigJson()));
	cJSON *target = root.get();
	if (c.where == Where::UsbId)
		target = cJSON_GetArrayItem(cJSON_GetObjectItem(target, "usb_id_table"), 0);
	else if (c.where == Where::Driver)
		target = cJSON_GetObjectItem(target, "driver_config");
	else if (c.where == Where::CosType)
		target = cJSON_GetArrayItem(cJSON_GetObjectItem(target, "support_cos_types"), 0);
	// Deleting a key that is not there does nothing. Adding it afterwards then introduces an
	// optional key such as bios_fingers or start_enroll_id.
	cJSON_DeleteItemFromObject(target, c.key);
	if (c.value)
		cJSON_AddItemToObject(target, c.key, cJSON_Parse(c.value));
	return kvtest::printJson(root.get());
}

// Every case below that is refused expects this same code.
const COSRet kBad = COS_IN_DATA_INVALID;

// Required keys that are missing or have the wrong JSON type are refused. Some values are read
// without being checked: an upper-case hw_type, an empty usb_id_table, cos_type 9999, and a 1e30
// count. A malformed bios_fingers only turns its mode off. loader_cos_types is only checked when
// updating is enabled. A vid must be a non-empty string of hex digits with an even count; eight
// digits load and ten are refused.
const SchemaCase kCases[] = {
	{"hw_type missing", Where::Top, "hw_type", nullptr, kBad},
	{"hw_type a number", Where::Top, "hw_type", "1", kBad},
	{"hw_type in upper case is read, as invalid", Where::Top, "hw_type", "\"USB\"", COS_OK},
	{"usb_id_table missing", Where::Top, "usb_id_table", nullptr, kBad},
	{"usb_id_table an object", Where::Top, "usb_id_table", "{}", kBad},
	{"usb_id_table element a string", Where::Top, "usb_id_table", "[\"2F0A\"]", kBad},
	{"usb_id_table empty", Where::Top, "usb_id_table", "[]", COS_OK},
	{"driver_config missing", Where::Top, "driver_config", nullptr, kBad},
	{"driver_config an array", Where::Top, "driver_config", "[]", kBad},
	{"support_pids missing", Where::Top, "support_pids", nullptr, kBad},
	{"support_pids with a string", Where::Top, "support_pids", "[1, \"2\"]", kBad},
	{"support_cos_types element a number", Where::Top, "support_cos_types", "[21]", kBad},
	{"support_cos_types empty", Where::Top, "support_cos_types", "[]", COS_OK},
	{"operation_logs missing", Where::Top, "operation_logs", nullptr, kBad},
	{"operation_logs entry without timestamp", Where::Top, "operation_logs",
	 "[{\"device_sn\":\"00\",\"operation\":\"calibrate\"}]", kBad},
	{"operation_logs entry with a numeric serial", Where::Top, "operation_logs",
	 "[{\"device_sn\":0,\"operation\":\"calibrate\",\"timestamp\":\"t\"}]", kBad},
	{"uart_baudrate missing", Where::Top, "uart_baudrate", nullptr, kBad},
	{"uart_baudrate a string", Where::Top, "uart_baudrate", "\"115200\"", kBad},
	{"uart_paths missing", Where::Top, "uart_paths", nullptr, kBad},
	{"uart_paths with a number", Where::Top, "uart_paths", "[\"/dev/ttyS1\", 2]", kBad},
	{"bios_fingers malformed only turns the mode off", Where::Top, "bios_fingers", "[1]",
	 COS_OK},
	{"bios_fingers an object", Where::Top, "bios_fingers", "{}", COS_OK},
	{"vid missing", Where::UsbId, "vid", nullptr, kBad},
	{"vid a number", Where::UsbId, "vid", "12042", kBad},
	{"vid empty", Where::UsbId, "vid", "\"\"", kBad},
	{"vid with an odd number of digits", Where::UsbId, "vid", "\"2F0\"", kBad},
	{"vid not hex", Where::UsbId, "vid", "\"2G0A\"", kBad},
	{"vid of ten digits", Where::UsbId, "vid", "\"2F0A000000\"", kBad},
	{"vid of eight digits", Where::UsbId, "vid", "\"2F0A0000\"", COS_OK},
	{"pid missing", Where::UsbId, "pid", nullptr, kBad},
	{"description missing", Where::UsbId, "description", nullptr, kBad},
	{"device_name missing", Where::Driver, "device_name", nullptr, kBad},
	{"full_name a number", Where::Driver, "full_name", "1", kBad},
	{"biotype a string", Where::Driver, "biotype", "\"0\"", kBad},
	{"bustype missing", Where::Driver, "bustype", nullptr, kBad},
	{"cos_type missing", Where::CosType, "cos_type", nullptr, kBad},
	{"cos_type unknown to the library", Where::CosType, "cos_type", "9999", COS_OK},
	{"sn_binding a string", Where::CosType, "sn_binding", "\"1\"", kBad},
	{"max_user_record_count missing", Where::CosType, "max_user_record_count", nullptr, kBad},
	{"max_total_record_count a boolean", Where::CosType, "max_total_record_count", "true",
	 kBad},
	{"max_total_record_count huge", Where::CosType, "max_total_record_count", "1e30", COS_OK},
	{"start_enroll_id a string", Where::CosType, "start_enroll_id", "\"3\"", kBad},
	{"sync_device_records null", Where::CosType, "sync_device_records", "null", kBad},
	{"update_firmware_valid a string", Where::CosType, "update_firmware_valid", "\"1\"", kBad},
	{"update enabled without loader types", Where::CosType, "update_firmware_valid", "1",
	 kBad},
	{"download enabled without raw loader types", Where::CosType, "download_firmware_valid",
	 "1", kBad},
	{"record_is_vector a string", Where::CosType, "record_is_vector", "\"1\"", kBad},
	{"support_usb_selective_suspend an array", Where::CosType,
	 "support_usb_selective_suspend", "[]", kBad},
	{"verify_before_enroll an object", Where::CosType, "verify_before_enroll", "{}", kBad},
	{"loader types ignored while update is off", Where::CosType, "loader_cos_types",
	 "\"junk\"", COS_OK},
};

// Each parameter runs with the fixture's own temporary root and a freshly reset ConfigManager.
class ConfigSchemaTable : public DriverConfigTest,
			  public ::testing::WithParamInterface<SchemaCase>
{
};

TEST_P(ConfigSchemaTable, LoadResult)
{
	const SchemaCase &c = GetParam();
	// The edited key is placed last in its object, because it was deleted and added back.
	writeConfig(edited(c));
	DevConfigAll *config = nullptr;
	EXPECT_EQ(load(&config), c.expected) << c.name;
	// After a failed load, getCurConfig gives back the same error rather than an earlier tree.
	if (c.expected != COS_OK) {
		/* Nothing is cached after a failed load. */
		DevConfigAll *again = nullptr;
		EXPECT_EQ(ConfigManager::getInstance()->getCurConfig(&again), c.expected);
	}
}

// Every character that is not a letter or digit becomes an underscore, so each case's description
// can be used as a test name.
INSTANTIATE_TEST_SUITE_P(Keys, ConfigSchemaTable, ::testing::ValuesIn(kCases),
			 [](const ::testing::TestParamInfo<SchemaCase> &info) {
				 std::string name = info.param.name;
				 for (char &ch : name)
					 if (!isalnum(static_cast<unsigned char>(ch)))
						 ch = '_';
				 return name;
			 });

// Loads the unedited base file and checks that each key's value comes through as written.
TEST_F(DriverConfigTest, ReadsEveryKeyOfTheBaseFile)
{
	writeConfig(kvtest::baseConfigJson());
	DevConfigAll *config = nullptr;
	ASSERT_EQ(load(&config), COS_OK);
	EXPECT_EQ(config->getHardwareType(), DEV_CONFIG_HW_USB);
	ASSERT_EQ(config->getUSBIDTableCount(), 1u);
	EXPECT_EQ(config->getUSBID(0)->getVID(), 0x2F0A);
	EXPECT_EQ(config->getUSBID(0)->getPID(), 0x0C01);
	EXPECT_EQ(config->getUSBID(0)->getDesc(), "fingerprint");
	EXPECT_EQ(config->getDriverConfig()->getDeviceName(), "tq38wn");
	EXPECT_EQ(config->getDriverConfig()->getBusType(), 1);
	ASSERT_EQ(config->getSupportPIDCount(), 2u);
	EXPECT_EQ(config->getSupportPID(1), 3074u);
	EXPECT_EQ(config->getUartBaudrate(), 115200);
	ASSERT_EQ(config->getUartPathCount(), 2u);
	EXPECT_EQ(*config->getUartPath(0), "/dev/ttyS1");
	// An index past the last path gives null.
	EXPECT_EQ(config->getUartPath(2), nullptr);

	ASSERT_EQ(config->getSupportCOSTypeCount(), 1u);
	const DevConfigSupportCOSType *cos = config->getSupportCOSType(0);
	EXPECT_EQ(cos->getCOSType(), 21);
	EXPECT_EQ(cos->getSnBinding(), 1);
	EXPECT_EQ(cos->get_max_user_record_count(), 10u);
	/* Defaults of the optional keys. */
	EXPECT_EQ(cos->get_start_enroll_id_valid(), 0);
	// sync_device_records defaults to 1. The other optional flags checked here default to 0.
	EXPECT_EQ(cos->get_sync_device_records(), 1);
	EXPECT_EQ(cos->get_update_firmware_valid(), 0);
	EXPECT_EQ(cos->get_download_firmware_valid(), 0);
	EXPECT_EQ(cos->get_record_is_vector(), 0);
	EXPECT_EQ(cos->get_support_usb_selective_suspend(), 0);
	EXPECT_EQ(cos->get_verify_before_enroll(), 0);
	// The lookup by type gives the same object as index 0. A type that is not configured gives
	// null.
	EXPECT_EQ(config->findSupportCOSType(21), cos);
	EXPECT_EQ(config->findSupportCOSType(22), nullptr);
	// With no bios_fingers key, bios mode is off.
	EXPECT_FALSE(config->getBiosFingers().isBiosMode());
}

// Shows how each stored number is widened or cut when it is read back.
TEST_F(DriverConfigTest, NumbersAreWidenedOrCutAsStored)
{
	Json root(cJSON_Parse(kvtest::baseConfigJson()));
	cJSON *cos = cJSON_GetArrayItem(cJSON_GetObjectItem(root.get(), "support_cos_types"), 0);
	// -1 comes back as SIZE_MAX with the valid flag set to 1.
	cJSON_AddNumberToObject(cos, "start_enroll_id", -1);
	cJSON_ReplaceItemInObject(cos, "max_total_record_count", cJSON_CreateNumber(1e30));
	cJSON_ReplaceItemInObject(cos, "max_user_record_count", cJSON_CreateNumber(-1e30));
	cJSON_AddNumberToObject(cos, "record_is_vector", 258);
	cJSON_AddNumberToObject(cos, "sync_device_records", 0);
	cJSON_AddNumberToObject(cos, "update_firmware_valid", 7);
	// Loader types are needed here because update_firmware_valid is nonzero; the schema table
	// refuses an enabled update that has none.
	cJSON_AddItemToObject(cos, "loader_cos_types", cJSON_Parse("[40, 41]"));
	cJSON_AddStringToObject(cos, "update_fw_name", "melfin_6443");
	cJSON_AddNumberToObject(cos, "support_usb_selective_suspend", 0x101);
	cJSON *driver = cJSON_GetObjectItem(root.get(), "driver_config");
	cJSON_ReplaceItemInObject(driver, "biotype", cJSON_CreateNumber(0x1234));
	const char *codes[] = { "stotype", "eigtype", "vertype", "idtype", "bustype" };
	for (int i = 0; i < 5; ++i)
		cJSON_ReplaceItemInObject(driver, codes[i], cJSON_CreateNumber(2 + i));
	writeConfig(kvtest::printJson(root.get()));

	DevConfigAll *config = nullptr;
	ASSERT_EQ(load(&config), COS_OK);
	const DevConfigSupportCOSType *c = config->getSupportCOSType(0);
	EXPECT_EQ(c->get_start_enroll_id_valid(), 1);
	EXPECT_EQ(c->get_start_enroll_id(), SIZE_MAX);
	/* The JSON library saturates out-of-range numbers at the int limits. */
	EXPECT_EQ(c->get_max_total_record_count(), static_cast<size_t>(INT32_MAX));
	// -1e30 is held at INT32_MIN and then sign-extended into size_t.
	EXPECT_EQ(c->get_max_user_record_count(),
		  static_cast<size_t>(static_cast<int64_t>(INT32_MIN)));
	// 258 is kept as 2, its low byte.
	EXPECT_EQ(c->get_record_is_vector(), 2);
	EXPECT_EQ(c->get_sync_device_records(), 0);
	// 7 is read back as 1. Likewise 0x101 gives 1 and 0x1234 gives 0x34 below.
	EXPECT_EQ(c->get_update_firmware_valid(), 1);
	EXPECT_EQ(c->get_loader_cos_types(), (std::vector<_COSAPI_COSTYPE>{40, 41}));
	EXPECT_EQ(c->get_update_fw_name(), "melfin_6443");
	EXPECT_EQ(c->get_support_usb_selective_suspend(), 1);
	const DevConfigDriverConfig *d = config->getDriverConfig();
	EXPECT_EQ(d->getBioType(), 0x34);
	EXPECT_EQ(d->getStoType(), 2);
	EXPECT_EQ(d->getEigType(), 3);
	EXPECT_EQ(d->getVerType(), 4);
	EXPECT_EQ(d->getIdType(), 5);
	EXPECT_EQ(d->getBusType(), 6);

	/* A start of 0 is a start like any other. */
	cJSON_ReplaceItemInObject(cos, "start_enroll_id", cJSON_CreateNumber(0));
	// A start of 0 is stored as valid, so the valid flag is not worked out from whether the value
	// is zero.
	writeConfig(kvtest::printJson(root.get()));
	ASSERT_EQ(load(&config), COS_OK);
	EXPECT_EQ(config->getSupportCOSType(0)->get_start_enroll_id_valid(), 1);
	EXPECT_EQ(config->getSupportCOSType(0)->get_start_enroll_id(), 0u);
}

/* What the device side reads of the file: every key in its own field. */
TEST_F(DriverConfigTest, DeviceSettingsCarryEveryKey)
{
	// The six type codes become 11 to 16, in the order of the codes array.
	Json root(cJSON_Parse(kvtest::baseConfigJson()));
	cJSON *driver = cJSON_GetObjectItem(root.get(), "driver_config");
	const char *codes[] = { "biotype", "stotype", "eigtype", "vertype", "idtype", "bustype" };
	for (int i = 0; i < 6; ++i)
		cJSON_ReplaceItemInObject(driver, codes[i], cJSON_CreateNumber(11 + i));
	cJSON *types = cJSON_GetObjectItem(root.get(), "support_cos_types");
	// This second COS type sets every optional key, so each one can be checked in its own field.
	cJSON_AddItemToArray(types, cJSON_Parse(R"({ "cos_type": 56, "sn_binding": 1,
		"max_user_record_count": 3, "max_total_record_count": 40, "start_enroll_id": 7,
		"sync_device_records": 0, "record_is_vector": 1,
		"support_usb_selective_suspend": 1, "verify_before_enroll": 0 })"));
	// This third COS type leaves most optional keys out, so it picks up the defaults.
	cJSON_AddItemToArray(types, cJSON_Parse(R"({ "cos_type": 57, "sn_binding": 0,
		"max_user_record_count": 0, "max_total_record_count": 0,
		"verify_before_enroll": 1 })"));
	// An empty array is enough; the mode is on because the key is present.
	cJSON_AddItemToObject(root.get(), "bios_fingers", cJSON_CreateArray());
	writeConfig(kvtest::printJson(root.get()));

	ConfiguredDeviceSupport support;
	DriverSettings s;
	ASSERT_EQ(support.settings(s), COS_OK);
	EXPECT_EQ(s.hardwareType, uint32_t{ DriverSettings::Usb });
	ASSERT_EQ(s.usbIds.size(), 1u);
	EXPECT_EQ(s.usbIds[0].vid, 0x2F0A);
	EXPECT_EQ(s.usbIds[0].pid, 0x0C01);
	EXPECT_EQ(s.usbIds[0].description, "fingerprint");
	EXPECT_EQ(s.deviceName, "tq38wn");
	EXPECT_EQ(s.fullName, "Korvenith TQ38WN");
	// typeCodes keeps the order of the codes array, from biotype through to bustype.
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(s.typeCodes[i], 11 + i) << codes[i];
	EXPECT_EQ(s.supportPids, (std::vector<_COSAPI_PID>{ 3073, 3074 }));
	EXPECT_EQ(s.uartBaudrate, 115200u);
	EXPECT_EQ(s.uartPaths, (std::vector<std::string>{ "/dev/ttyS1", "/dev/ttyS2" }));
	/* The key alone turns the firmware-enrolled mode on. */
	EXPECT_TRUE(s.biosFingerMode);
	// Entry 0 is the base file's type 21. The two added types follow in the order they were added.
	ASSERT_EQ(s.cosTypes.size(), 3u);
	const CosTypeOptions &a = s.cosTypes[1];
	EXPECT_EQ(a.cosType, 56);
	EXPECT_EQ(a.snBinding, 1);
	EXPECT_EQ(a.maxUserRecordCount, 3u);
	EXPECT_EQ(a.maxTotalRecordCount, 40u);
	EXPECT_EQ(a.startEnrollIdValid, 1);
	EXPECT_EQ(a.startEnrollId, 7u);
	EXPECT_EQ(a.syncDeviceRecords, 0);
	EXPECT_EQ(a.recordIsVector, 1);
	EXPECT_EQ(a.supportUsbSelectiveSuspend, 1);
	EXPECT_EQ(a.verifyBeforeEnroll, 0);
	const CosTypeOptions &b = s.cosTypes[2];
	EXPECT_EQ(b.cosType, 57);
	EXPECT_EQ(b.snBinding, 0);
	EXPECT_EQ(b.startEnrollIdValid, 0);
	EXPECT_EQ(b.syncDeviceRecords, 1);
	EXPECT_EQ(b.recordIsVector, 0);
	EXPECT_EQ(b.supportUsbSelectiveSuspend, 0);
	EXPECT_EQ(b.verifyBeforeEnroll, 1);
}

// Key names match regardless of case, and a duplicate key keeps its first value.
TEST_F(DriverConfigTest, KeysMatchWithoutCaseAndTheFirstDuplicateCounts)
{
	std::string text = kvtest::baseConfigJson();
	// "VID" in upper case is still read as the vid.
	text.replace(text.find("\"vid\""), 5, "\"VID\"");
	// 23 is the length of the text "uart_baudrate": 115200. The first of the two values, 9600, is
	// the one read.
	text.replace(text.find("\"uart_baudrate\": 115200"), 23,
		     "\"uart_baudrate\": 9600, \"uart_baudrate\": 115200");
	writeConfig(text);
	DevConfigAll *config = nullptr;
	ASSERT_EQ(load(&config), COS_OK);
	EXPECT_EQ(config->getUSBID(0)->getVID(), 0x2F0A);
	EXPECT_EQ(config->getUartBaudrate(), 9600);
}

TEST_F(DriverConfigTest, CaptureStoreIsOnOnlyWhenAskedFor)
{
	struct Case {
		const char *value; /* null: key absent */
		bool on;
	};
	// Only the JSON literal true turns capture on. The number 1 and the string "true" do not.
	for (const Case c : { Case{ nullptr, false }, Case{ "true", true }, Case{ "false", false },
			      Case{ "1", false }, Case{ "\"true\"", false } }) {
		SCOPED_TRACE(c.value ? c.value : "absent");
		std::string text = kvtest::baseConfigJson();
		// 15 is the length of the quoted "uart_baudrate", so capture_images is inserted just
		// before that key.
		if (c.value)
			text.replace(text.find("\"uart_baudrate\""), 15,
				     std::string("\"capture_images\": ") + c.value + ", \"uart_baudrate\"");
		writeConfig(text);
		DevConfigAll *config = nullptr;
		ASSERT_EQ(load(&config), COS_OK);
		EXPECT_EQ(config->getCaptureImages(), c.on);
	}
}

TEST_F(DriverConfigTest, HardwareTypeNamesAreExact)
{
	// Names match case-sensitively, so "Uart" and null are both invalid.
	EXPECT_EQ(DevConfigAll::getHwTypeFromString("usb"), DEV_CONFIG_HW_USB);
	EXPECT_EQ(DevConfigAll::getHwTypeFromString("uart"), DEV_CONFIG_HW_UART);
	EXPECT_EQ(DevConfigAll::getHwTypeFromString("Uart"), DEV_CONFIG_HW_INVALID);
	EXPECT_EQ(DevConfigAll::getHwTypeFromString(nullptr), DEV_CONFIG_HW_INVALID);
	EXPECT_STREQ(DevConfigAll::getHwTypeString(DEV_CONFIG_HW_UART), "uart");
	// A hardware type outside the known values is printed as "invalid".
	EXPECT_STREQ(DevConfigAll::getHwTypeString(static_cast<_devConfigHardwareType>(9)),
		     "invalid");
}

TEST_F(DriverConfigTest, TextThatIsNotAConfigurationObjectIsRefused)
{
	// Empty text, an unclosed object, an array, a bare string and a truncated object are all
	// refused with the same code.
	for (const char *text : {"", "{", "[]", "\"usb\"", "{\"hw_type\": \"usb\""}) {
		writeConfig(text);
		DevConfigAll *config = nullptr;
		EXPECT_EQ(load(&config), COS_IN_DATA_INVALID) << text;
	}
	DevConfigAll direct;
	// Parsing null is an argument error, not a data error. An object that has never parsed
	// anything gives an empty JSON text.
	EXPECT_EQ(direct.parseJson(nullptr), COS_ARGUMENTBAD);
	EXPECT_EQ(direct.getJSON(), "");
}

} /* namespace */
