/*
 * Implements the typed readers and printers. Printers copy cJSON's output into a std::string and
 * free the buffer; readers look up one key and check its type before storing it.
 */
#include "devices/deviceConfig/JsonValue.h"

#include <cstdlib>

namespace kvconfig {

namespace {

std::string takePrinted(char *text)
{
	// A null print becomes an empty string, which callers report as COS_HOST_MEMORY.
	if (!text)
		return std::string();
	std::string result(text);
	cJSON_free(text);
	return result;
}

} /* namespace */

std::string print(const cJSON *item)
{
	return takePrinted(cJSON_PrintUnformatted(item));
}

std::string printFormatted(const cJSON *item)
{
	return takePrinted(cJSON_Print(item));
}

bool getNumber(const cJSON *object, const char *key, int &value)
{
	const cJSON *item = cJSON_GetObjectItem(object, key);
	if (!cJSON_IsNumber(item))
		return false;
	/* cJSON saturates values beyond the int range. */
	value = item->valueint;
	return true;
}

bool getString(const cJSON *object, const char *key, std::string &value)
{
	const cJSON *item = cJSON_GetObjectItem(object, key);
	if (!cJSON_IsString(item) || !item->valuestring)
		return false;
	// The value is only assigned on success, so a failed read leaves the caller's string
	// unchanged.
	value = item->valuestring;
	return true;
}

bool getOptionalNumber(const cJSON *object, const char *key, int &value, bool &present)
{
	const cJSON *item = cJSON_GetObjectItem(object, key);
	// present is set before the type check, so a key holding null or text returns false with
	// present true.
	present = item != nullptr;
	if (!item)
		return true;
	if (!cJSON_IsNumber(item))
		return false;
	value = item->valueint;
	return true;
}

} /* namespace kvconfig */
