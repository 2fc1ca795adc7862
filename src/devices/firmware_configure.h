/* One row of the built-in firmware table: image bytes, version text and the
 * name the configuration selects it by. */
#ifndef DEVICES_FIRMWARE_CONFIGURE_H
#define DEVICES_FIRMWARE_CONFIGURE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct firmware_configure {
	firmware_configure(std::vector<uint8_t> image, std::string version, std::string name)
		: image(std::move(image)), version(std::move(version)), name(std::move(name))
	{
	}

	std::vector<uint8_t> image; /* empty when the build carries no image */
	std::string version;
	std::string name;
};

/* The table: every known row, with the images this build embeds. Built on
 * first use. */
const std::vector<firmware_configure> &builtin_firmware_table();

/* The images the build found in the firmware folder (generated source). */
struct KvFirmwareBlob {
	const char *name;
	const unsigned char *data;
	size_t size;
};
extern const KvFirmwareBlob kv_builtin_firmware[];
extern const size_t kv_builtin_firmware_count;

#endif
