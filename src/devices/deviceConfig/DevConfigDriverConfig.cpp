/*
 * Parses the "driver_config" object: two required name strings and six required numeric type
 * codes, each kept as its low byte. Any missing or mistyped key zeroes every field and reports
 * COS_IN_DATA_INVALID.
 */
#include "devices/deviceConfig/DevConfigDriverConfig.h"

#include "devices/deviceConfig/JsonValue.h"

void DevConfigDriverConfig::zero()
{
	m_deviceName.clear();
	m_fullName.clear();
	m_bioType = m_stoType = m_eigType = m_verType = m_idType = m_busType = 0;
}

void DevConfigDriverConfig::clear()
{
	if (!m_parsed)
		return;
	zero();
	resetParsed();
}

COSRet DevConfigDriverConfig::parseJson(const char *text)
{
	clear();
	kvconfig::JsonPtr root = kvconfig::parse(text);
	if (!cJSON_IsObject(root.get()))
		return COS_IN_DATA_INVALID;
	const cJSON *object = root.get();
	// Each key is bound to the field it fills. The loop reads all six in order and stops at the
	// first failure, or skips them all if a name failed. Example: 258 is stored as 2.
	struct Code {
		const char *key;
		uint8_t *field;
	} codes[] = {
		{"biotype", &m_bioType}, {"stotype", &m_stoType}, {"eigtype", &m_eigType},
		{"vertype", &m_verType}, {"idtype", &m_idType},   {"bustype", &m_busType},
	};
	bool ok = kvconfig::getString(object, "device_name", m_deviceName) &&
		  kvconfig::getString(object, "full_name", m_fullName);
	for (const Code &code : codes) {
		int value = 0;
		if (!ok || !kvconfig::getNumber(object, code.key, value)) {
			ok = false;
			break;
		}
		*code.field = static_cast<uint8_t>(value);
	}
	if (!ok) {
		zero();
		return COS_IN_DATA_INVALID;
	}
	markParsed(text);
	return COS_OK;
}
