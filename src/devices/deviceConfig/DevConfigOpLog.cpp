/*
 * Parses one operation log entry, requiring device_sn, operation and timestamp strings. On any
 * failure all three strings are emptied, so a half-read entry is never visible.
 */
#include "devices/deviceConfig/DevConfigOpLog.h"

#include "devices/deviceConfig/JsonValue.h"

void DevConfigOpLog::clear()
{
	if (!m_parsed)
		return;
	m_sn.clear();
	m_operation.clear();
	m_timeStamp.clear();
	resetParsed();
}

COSRet DevConfigOpLog::parseJson(const char *text)
{
	clear();
	kvconfig::JsonPtr root = kvconfig::parse(text);
	if (!cJSON_IsObject(root.get()) || !kvconfig::getString(root.get(), "device_sn", m_sn) ||
	    !kvconfig::getString(root.get(), "operation", m_operation) ||
	    !kvconfig::getString(root.get(), "timestamp", m_timeStamp)) {
		m_sn.clear();
		m_operation.clear();
		m_timeStamp.clear();
		return COS_IN_DATA_INVALID;
	}
	markParsed(text);
	return COS_OK;
}
