/* Base of every configuration section: a section parses itself from the
 * JSON text of its own object and keeps that text. */
#ifndef DEVICES_DEVICECONFIG_JSONOBJECT_H
#define DEVICES_DEVICECONFIG_JSONOBJECT_H

#include <cstdint>
#include <string>

#include "COSAPI/COSRet.h"

class JsonObject
{
public:
	JsonObject() = default;
	virtual ~JsonObject() = default;
	JsonObject(const JsonObject &) = delete;
	JsonObject &operator=(const JsonObject &) = delete;

	virtual void clear() {}
	virtual COSRet parseJson(const char *text);
	/* The kept text while parsed, "" otherwise. */
	std::string getJSON() const { return m_parsed ? m_json : std::string(); }
	bool isParsed() const { return m_parsed != 0; }

protected:
	void markParsed(const char *text)
	{
		m_json = text;
		m_parsed = 1;
	}
	void resetParsed()
	{
		m_json.clear();
		m_parsed = 0;
	}
	void setJSON(std::string text) { m_json = std::move(text); }

	std::string m_json;
	uint8_t m_parsed = 0;
};

#endif
