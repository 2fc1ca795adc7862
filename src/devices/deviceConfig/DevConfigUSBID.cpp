/*
 * Parses one USB id entry: vid and pid as hex strings of up to four bytes, each reduced to a
 * 16-bit id, plus a description string. Any failure leaves both ids zero and reports
 * COS_IN_DATA_INVALID.
 */
#include "devices/deviceConfig/DevConfigUSBID.h"

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "devices/deviceConfig/JsonValue.h"

namespace {

/* Hex text of up to four bytes; the id is its first two bytes big-endian. */
bool parseHexId(const std::string &text, uint16_t &id)
{
	// Zeroed so any bytes the conversion does not write read as zero. Example: "1A2B" gives
	// 0x1A2B.
	unsigned char bytes[4] = {0, 0, 0, 0};
	size_t len = sizeof(bytes);
	if (CommUtil_String2Hex(text.c_str(), bytes, &len) != COMMUTIL_OK)
		return false;
	id = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
	return true;
}

} /* namespace */

void DevConfigUSBID::clear()
{
	if (!m_parsed)
		return;
	m_vid = 0;
	m_pid = 0;
	m_desc.clear();
	resetParsed();
}

COSRet DevConfigUSBID::parseJson(const char *text)
{
	clear();
	kvconfig::JsonPtr root = kvconfig::parse(text);
	std::string vid, pid, desc;
	if (!cJSON_IsObject(root.get()) || !kvconfig::getString(root.get(), "vid", vid) ||
	    !kvconfig::getString(root.get(), "pid", pid) ||
	    !kvconfig::getString(root.get(), "description", desc) ||
	    !parseHexId(vid, m_vid) || !parseHexId(pid, m_pid)) {
		m_vid = m_pid = 0;
		return COS_IN_DATA_INVALID;
	}
	m_desc = desc;
	markParsed(text);
	return COS_OK;
}
