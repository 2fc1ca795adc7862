/* "driver_config": the names and type codes the driver reports. */
#ifndef DEVICES_DEVICECONFIG_DEVCONFIGDRIVERCONFIG_H
#define DEVICES_DEVICECONFIG_DEVCONFIGDRIVERCONFIG_H

#include <cstdint>
#include <string>

#include "devices/deviceConfig/JsonObject.h"

/* Owned by DevConfigAll. The getters return zero codes and empty names until a parse succeeds. */
class DevConfigDriverConfig : public JsonObject
{
public:
	~DevConfigDriverConfig() override { clear(); }
	void clear() override;
	COSRet parseJson(const char *text) override;

	const std::string &getDeviceName() const { return m_deviceName; }
	const std::string &getFullName() const { return m_fullName; }
	/* Type codes are the low byte of the JSON numbers. */
	uint8_t getBioType() const { return m_bioType; }
	uint8_t getStoType() const { return m_stoType; }
	uint8_t getEigType() const { return m_eigType; }
	uint8_t getVerType() const { return m_verType; }
	uint8_t getIdType() const { return m_idType; }
	uint8_t getBusType() const { return m_busType; }

private:
	/* Resets names and codes without touching the parsed flag or the kept text; it undoes a parse
	   that failed partway. */
	void zero();

	std::string m_deviceName;
	std::string m_fullName;
	uint8_t m_bioType = 0;
	uint8_t m_stoType = 0;
	uint8_t m_eigType = 0;
	uint8_t m_verType = 0;
	uint8_t m_idType = 0;
	uint8_t m_busType = 0;
};

#endif
