/* One "operation_logs" entry: a one-time action done for a device. */
#ifndef DEVICES_DEVICECONFIG_DEVCONFIGOPLOG_H
#define DEVICES_DEVICECONFIG_DEVCONFIGOPLOG_H

#include <string>

#include "devices/deviceConfig/JsonObject.h"

/* Built by DevConfigAll from the "operation_logs" array, newest first. Timestamps appended there
   use the getTimeString format. */
class DevConfigOpLog : public JsonObject
{
public:
	~DevConfigOpLog() override { clear(); }
	void clear() override;
	COSRet parseJson(const char *text) override;

	const std::string &getSN() const { return m_sn; }
	const std::string &getOperation() const { return m_operation; }
	const std::string &getTimeStamp() const { return m_timeStamp; }

private:
	std::string m_sn;
	std::string m_operation;
	std::string m_timeStamp;
};

#endif
