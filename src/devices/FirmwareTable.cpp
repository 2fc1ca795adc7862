/*
 * Builds, once, the table of firmware rows the updater searches by name. Each known image name and
 * version string is paired with the embedded blob of the same name, copied into the row. A blob
 * whose size differs from the expected one, or a name with no blob, leaves the row's image empty,
 * which the updater treats as nothing to write.
 */
#include "devices/firmware_configure.h"

#include <cstring>

#include "devices/deviceConfig/ConfigLog.h"

namespace {

// Version strings end in '|' because FirmwareUpdater::parse_ver_string requires it after the last
// field.
struct Row {
	const char *name;
	const char *version;
	size_t size;
};

/* The module images the driver knows, with the size each must have. */
const Row kRows[] = {
	{"qzr_3069", "V3.0.69_01|", 188952},	   {"qzr_3169", "V3.1.69_01|", 188952},
	{"melfin_6326", "V6.3.26_01|", 238440},	   {"melfin_6335", "V6.3.35_01|", 239080},
	{"melfin_6437", "V6.4.37_01|", 249704},	   {"melfin_6738", "V6.7.38_01|", 238952},
	{"melfin_6132all", "V6.1.32_01|", 336112}, {"melfin_6438", "V6.4.38_01|", 249704},
	{"melfin_6439", "V6.4.39_01|", 249704},	   {"melfin_6341", "V6.3.41_01|", 239208},
	{"melfin_6441", "V6.4.41_01|", 249832},	   {"melfin_6342", "V6.3.42_01|", 239080},
	{"melfin_6442", "V6.4.42_01|", 249832},	   {"melfin_6443", "V6.4.43_01|", 249832},
};

std::vector<uint8_t> embeddedImage(const Row &row)
{
	for (size_t i = 0; i < kv_builtin_firmware_count; ++i) {
		const KvFirmwareBlob &blob = kv_builtin_firmware[i];
		if (std::strcmp(blob.name, row.name) != 0)
			continue;
		if (blob.size != row.size) {
			CFGLOG("firmware %s has %zu bytes, expected %zu; not used", row.name,
			       blob.size, row.size);
			return {};
		}
		return std::vector<uint8_t>(blob.data, blob.data + blob.size);
	}
	return {};
}

} /* namespace */

const std::vector<firmware_configure> &builtin_firmware_table()
{
	// The static local is initialised once, on the first call, so the blobs are copied only once
	// and the returned reference stays valid afterwards.
	static const std::vector<firmware_configure> table = [] {
		std::vector<firmware_configure> rows;
		for (const Row &row : kRows)
			rows.emplace_back(embeddedImage(row), row.version, row.name);
		return rows;
	}();
	return table;
}
