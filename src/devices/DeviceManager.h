/* The process-wide owner of at most one device session. */
#ifndef DEVICES_DEVICEMANAGER_H
#define DEVICES_DEVICEMANAGER_H

#include <memory>
#include <mutex>

#include "devices/DeviceSupport.h"
#include "devices/FingerDevice.h"
#include "devices/FingerDeviceApi.h"
#include "devices/NamedMutex.h"

class DeviceManager
{
public:
	/* The production manager, created on first use and dropped at exit. */
	static DeviceManager *getInstance();
	/* Replaces the instance (tests); returns the previous one, which the
	 * caller then owns. */
	static DeviceManager *swapInstance(DeviceManager *manager);

	DeviceManager(FingerDeviceApi &api, DeviceSupport &support);
	~DeviceManager();

	COSRet getDevice(FingerDevice **device, bool &alreadyConnected);
	COSRet connect(bool &alreadyConnected);
	COSRet disconnect();
	/* A shared reference for callers that may outlive an operation. */
	std::shared_ptr<FingerDevice> currentDevice();
	FingerDeviceApi &api() { return m_api; }
	DeviceSupport &support() { return m_support; }

private:
	/* The device this connection found live or built, in device. */
	COSRet connectDevice(std::shared_ptr<FingerDevice> &device, bool &alreadyConnected);

	FingerDeviceApi &m_api;
	DeviceSupport &m_support;
	/* One connection at a time, so two opens at once never build two
	 * sessions with the same module. Taken before the device's own locks
	 * (operation, then abort), and held over them while connecting. */
	NamedMutex m_connectMutex{ "device_manager_connect" };
	std::mutex m_lock;
	/* Set while connected; every access holds m_lock. */
	std::shared_ptr<FingerDevice> m_device;
};

#endif
