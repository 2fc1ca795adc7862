/* Owner of the driver configuration: reads the file on first use, keeps the
 * parsed tree for the process and writes it back on request. */
#ifndef DEVICES_DEVICECONFIG_CONFIGMANAGER_H
#define DEVICES_DEVICECONFIG_CONFIGMANAGER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "COSAPI/COSRet.h"
#include "devices/deviceConfig/DevConfigAll.h"

class ConfigManager
{
public:
	static const char kConfigPath[];
	/* Larger files are refused rather than read into memory. */
	static constexpr size_t kMaxConfigSize = 4u << 20;

	static ConfigManager *getInstance();

	/* The current configuration, loaded on the first successful call.
	 * The manager keeps ownership; the pointer is only safe while no other
	 * thread appends or reloads, so the driver reads through withCurConfig. */
	COSRet getCurConfig(DevConfigAll **config);
	/* Runs fn on the current configuration under the manager's lock (loaded
	 * first if needed); fn's result is returned. fn may call the manager. */
	COSRet withCurConfig(const std::function<COSRet(DevConfigAll &)> &fn);
	/* Reloads; without force an existing configuration stays. */
	COSRet loadConfig(uint8_t force);
	/* Writes the current configuration's text over the file; a text
	 * larger than a load accepts is not written. */
	COSRet storeConfig();
	/* Appends an operation log entry to the current configuration, in
	 * memory; storeConfig persists it. */
	COSRet appendOpLog(const char *deviceSn, const char *operation);

	/* File primitives on the configuration path. readFile with a null
	 * buffer reports the length needed (size + 1). */
	COSRet readFile(char *buffer, size_t *length);
	COSRet writeFile(const char *text);

	/* The configuration path, below the root-directory seam. */
	static std::string configPath();

	ConfigManager(const ConfigManager &) = delete;
	ConfigManager &operator=(const ConfigManager &) = delete;
	~ConfigManager() = default;

private:
	ConfigManager() = default;

	COSRet loadLocked();
	COSRet readWhole(std::string &text);

	/* One lock for load, append and store: a store never writes a tree
	 * half-way through an append, and two stores never interleave. */
	std::recursive_mutex m_mutex;
	std::unique_ptr<DevConfigAll> m_config;
};

#endif
