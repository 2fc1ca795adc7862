/* Builds firmware user tables the way the firmware lays them out. */
#ifndef TESTS_DEVICES_BIOSTABLEBUILDER_H
#define TESTS_DEVICES_BIOSTABLEBUILDER_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvtest {

struct BiosUser {
	size_t record;
	std::string name; /* at most 32 bytes are written */
	uint8_t bioId;
	uint8_t flags;
};

inline std::string biosTable(const std::vector<BiosUser> &users)
{
	std::string table(5152, '\0');
	for (const BiosUser &u : users) {
		size_t base = 32 + 512 * u.record;
		table.replace(base, std::min<size_t>(u.name.size(), 32), u.name.substr(0, 32));
		table[base + 233] = static_cast<char>(u.flags);
		table[base + 236] = static_cast<char>(u.bioId);
	}
	return table;
}

} /* namespace kvtest */

#endif
