/* The production manager and its collector at process exit. */
#include "devices/DeviceManager.h"

#include <atomic>

#include "devices/ConfiguredDeviceSupport.h"
#include "devices/CosapiFingerDeviceApi.h"

namespace {

CosapiFingerDeviceApi g_api;
ConfiguredDeviceSupport g_support;
std::atomic<DeviceManager *> g_instance{ nullptr };
std::mutex g_instanceLock;

/* Drops the manager, and with it the device, at process exit. */
struct GarbageCollector {
	~GarbageCollector()
	{
		DeviceManager *manager = g_instance.exchange(nullptr);
		delete manager;
	}
};

GarbageCollector *collector()
{
	static GarbageCollector instance;
	return &instance;
}

} /* namespace */

DeviceManager *DeviceManager::getInstance()
{
	DeviceManager *manager = g_instance.load();
	if (manager)
		return manager;
	std::lock_guard<std::mutex> lock(g_instanceLock);
	if (!g_instance.load()) {
		collector();
		g_instance = new DeviceManager(g_api, g_support);
	}
	return g_instance.load();
}

DeviceManager *DeviceManager::swapInstance(DeviceManager *manager)
{
	std::lock_guard<std::mutex> lock(g_instanceLock);
	collector();
	return g_instance.exchange(manager);
}
