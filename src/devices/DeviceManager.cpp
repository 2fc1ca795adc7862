/*
 * Keeps at most one shared FingerDevice and hands it out. m_lock guards only the m_device pointer
 * and is never held over a device call. m_connectMutex serializes whole connections: a live device
 * is reused when its own connect succeeds, and otherwise a fresh one is built from the first
 * module that enumeration returns. Dropping a device only releases the manager's reference, so
 * threads still holding it can finish first.
 */
#include "devices/DeviceManager.h"

#include <vector>

#include "devices/KvLog.h"

DeviceManager::DeviceManager(FingerDeviceApi &api, DeviceSupport &support)
	: m_api(api), m_support(support)
{
}

DeviceManager::~DeviceManager()
{
	disconnect();
}

std::shared_ptr<FingerDevice> DeviceManager::currentDevice()
{
	std::lock_guard<std::mutex> lock(m_lock);
	return m_device;
}

COSRet DeviceManager::disconnect()
{
	KVLOG_ENTER();
	std::shared_ptr<FingerDevice> dropped;
	{
		std::lock_guard<std::mutex> lock(m_lock);
		// Swapped out under the lock and released after it. If this was the last reference, the
		// device's destructor closes the connection without m_lock held.
		dropped.swap(m_device);
	}
	/* A thread still holding the device keeps it until it is done. */
	dropped.reset();
	KVLOG_LEAVE(COS_OK);
	return COS_OK;
}

COSRet DeviceManager::getDevice(FingerDevice **device, bool &alreadyConnected)
{
	if (!device)
		return COS_ARGUMENTBAD;
	std::shared_ptr<FingerDevice> connected;
	COSRet ret = connectDevice(connected, alreadyConnected);
	// The caller gets a raw pointer, which stays valid only while m_device or some other holder
	// keeps the device.
	if (ret == COS_OK)
		*device = connected.get();
	return ret;
}

COSRet DeviceManager::connect(bool &alreadyConnected)
{
	std::shared_ptr<FingerDevice> connected;
	return connectDevice(connected, alreadyConnected);
}

COSRet DeviceManager::connectDevice(std::shared_ptr<FingerDevice> &device,
				     bool &alreadyConnected)
{
	KVLOG_ENTER();
	alreadyConnected = false;
	std::lock_guard<NamedMutex> serial(m_connectMutex);
	std::shared_ptr<FingerDevice> current = currentDevice();
	if (current) {
		COSRet ret = current->connect(alreadyConnected, false);
		std::lock_guard<std::mutex> lock(m_lock);
		// m_device is cleared only if it still points at the device that was checked. A failed
		// reconnect then falls through to a fresh enumeration.
		if (ret != COS_OK && m_device == current)
			m_device.reset();
		/* A disconnect on another thread may have dropped it meanwhile. */
		if (ret == COS_OK && m_device == current) {
			device = current;
			KVLOG_LEAVE(COS_OK);
			return COS_OK;
		}
		alreadyConnected = false;
	}
	/* Closed here, outside the manager's lock, when nobody else holds it. */
	current.reset();

	std::vector<_COSAPI_ENUM_ELEMENT> elements;
	COSRet ret = FingerDevice::enumDevice(m_api, m_support, elements);
	KVLOG("enumDevice return %s", KVBio_Util_GetCOSAPIRetString(static_cast<int>(ret)));
	if (ret == COS_OK && elements.empty())
		ret = COS_ENUM_FAIL;
	if (ret != COS_OK) {
		KVLOG_LEAVE(ret);
		return ret;
	}
	// Only the first element is used. With a USB configuration that is the first supported module
	// in enumeration order.
	auto built = std::make_shared<FingerDevice>(elements[0], m_api, m_support);
	ret = built->connect(alreadyConnected, true);
	KVLOG("connect return %s", KVBio_Util_GetCOSAPIRetString(static_cast<int>(ret)));
	if (ret == COS_OK) {
		std::lock_guard<std::mutex> lock(m_lock);
		m_device = built;
		device = built;
	}
	KVLOG_LEAVE(ret);
	return ret;
}
