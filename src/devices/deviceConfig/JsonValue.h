/* Small typed readers over cJSON objects shared by the sections. Lookups
 * are case-insensitive and the first of duplicate keys counts. */
#ifndef DEVICES_DEVICECONFIG_JSONVALUE_H
#define DEVICES_DEVICECONFIG_JSONVALUE_H

#include <cjson/cJSON.h>

#include <memory>
#include <string>

#include "COSAPI/COSRet.h"

namespace kvconfig {

struct JsonDeleter {
	void operator()(cJSON *item) const { cJSON_Delete(item); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

inline JsonPtr parse(const char *text)
{
	return JsonPtr(text ? cJSON_Parse(text) : nullptr);
}

/* The printed (unformatted) text of one element; empty on failure. */
std::string print(const cJSON *item);
std::string printFormatted(const cJSON *item);

/* Required readers: false when the key is missing or has another type. */
bool getNumber(const cJSON *object, const char *key, int &value);
bool getString(const cJSON *object, const char *key, std::string &value);

/* Optional number: absent -> true with `present` false; mistyped -> false. */
bool getOptionalNumber(const cJSON *object, const char *key, int &value, bool &present);

} /* namespace kvconfig */

#endif
