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
	COSRet ret = connect(alreadyConnected);
	if (ret == COS_OK) {
		std::lock_guard<std::mutex> lock(m_lock);
		*device = m_device.get();
	}
	return ret;
}

COSRet DeviceManager::connect(bool &alreadyConnected)
{
	KVLOG_ENTER();
	alreadyConnected = false;
	std::shared_ptr<FingerDevice> current = currentDevice();
	if (current) {
		COSRet ret = current->connect(alreadyConnected, false);
		if (ret != COS_OK)
			disconnect();
		/* Another thread may have dropped or replaced it meanwhile. */
		if (currentDevice()) {
			KVLOG_LEAVE(COS_OK);
			return COS_OK;
		}
	}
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
	auto device = std::make_shared<FingerDevice>(elements[0], m_api, m_support);
	ret = device->connect(alreadyConnected, true);
	KVLOG("connect return %s", KVBio_Util_GetCOSAPIRetString(static_cast<int>(ret)));
	if (ret == COS_OK) {
		std::lock_guard<std::mutex> lock(m_lock);
		m_device = device;
	}
	KVLOG_LEAVE(ret);
	return ret;
}
