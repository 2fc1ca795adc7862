/* A driver configuration file under a private root directory, with the
 * clock faked so firmware-table retries cost nothing. */
#ifndef TESTS_DEVICES_DRIVERCONFIGFIXTURE_H
#define TESTS_DEVICES_DRIVERCONFIGFIXTURE_H

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "devices/deviceConfig/ConfigManager.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

namespace kvtest {

/* The valid configuration every test starts from. Tests edit this text directly; for example, the
   empty operation_logs array is replaced by matching its exact text. */
inline const char *baseConfigJson()
{
	return R"({
  "hw_type": "usb",
  "usb_id_table": [ { "vid": "2F0A", "pid": "0c01", "description": "fingerprint" } ],
  "driver_config": { "device_name": "tq38wn", "full_name": "Korvenith TQ38WN",
    "biotype": 0, "stotype": 0, "eigtype": 0, "vertype": 0, "idtype": 0, "bustype": 1 },
  "support_pids": [ 3073, 3074 ],
  "support_cos_types": [ { "cos_type": 21, "sn_binding": 1,
    "max_user_record_count": 10, "max_total_record_count": 0 } ],
  "operation_logs": [],
  "uart_baudrate": 115200,
  "uart_paths": [ "/dev/ttyS1", "/dev/ttyS2" ]
})";
}

/* Lets Json own a parsed cJSON tree and free the whole tree with cJSON_Delete when it goes out of
   scope. */
struct JsonDelete {
	void operator()(cJSON *item) const { cJSON_Delete(item); }
};
using Json = std::unique_ptr<cJSON, JsonDelete>;

/* cJSON_Print can return null, which becomes an empty string here. The printed buffer is released
   with cJSON_free either way. */
inline std::string printJson(const cJSON *item)
{
	char *text = cJSON_Print(item);
	std::string result = text ? text : "";
	cJSON_free(text);
	return result;
}

class DriverConfigTest : public ::testing::Test
{
protected:
	/* ConfigManager is a single shared instance, so reloading it at both ends keeps one test's
	   tree from leaking into the next. */
	void SetUp() override
	{
		ConfigManager::getInstance()->loadConfig(1); /* drop any earlier tree */
	}
	void TearDown() override { ConfigManager::getInstance()->loadConfig(1); }

	std::string configRelative() const
	{
		/* kConfigPath starts with a slash. Dropping that slash turns it into a path relative to
		   the private directory; readConfig adds the same path back after dir.path(). */
		return std::string(ConfigManager::kConfigPath).substr(1);
	}
	void writeConfig(const std::string &text) { dir.writeFile(configRelative(), text); }
	std::string readConfig() const
	{
		std::ifstream in(dir.path() + ConfigManager::kConfigPath, std::ios::binary);
		std::stringstream all;
		all << in.rdbuf();
		return all.str();
	}
	/* Loads a fresh tree from the file. */
	COSRet load(DevConfigAll **config)
	{
		ConfigManager *manager = ConfigManager::getInstance();
		/* Reloading rereads the file. A failed load is returned before getCurConfig is asked for
		   the tree. */
		COSRet ret = manager->loadConfig(1);
		if (ret != COS_OK)
			return ret;
		return manager->getCurConfig(config);
	}

	/* Members are built in the order they are declared. dir must exist before root can redirect
	   the root directory to its path. */
	cosapi::test::TempDir dir;
	cosapi::test::ScopedRootDir root{dir.path()};
	cosapi::test::FakeClock clock;
};

} /* namespace kvtest */

#endif
