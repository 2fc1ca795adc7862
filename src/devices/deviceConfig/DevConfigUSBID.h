/* One "usb_id_table" entry: the vendor and product id the driver reports. */
#ifndef DEVICES_DEVICECONFIG_DEVCONFIGUSBID_H
#define DEVICES_DEVICECONFIG_DEVCONFIGUSBID_H

#include <cstdint>
#include <string>

#include "devices/deviceConfig/JsonObject.h"

/* The getters return zero ids until a parse succeeds. The description is set only after both ids
   convert. */
class DevConfigUSBID : public JsonObject
{
public:
	~DevConfigUSBID() override { clear(); }
	void clear() override;
	COSRet parseJson(const char *text) override;

	uint16_t getVID() const { return m_vid; }
	uint16_t getPID() const { return m_pid; }
	const std::string &getDesc() const { return m_desc; }

private:
	uint16_t m_vid = 0;
	uint16_t m_pid = 0;
	std::string m_desc;
};

#endif
