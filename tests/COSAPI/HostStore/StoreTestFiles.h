/* Plain file access for the store tests (what is on disk, byte for byte),
 * and a template store in a temporary directory under fixed keys. */
#ifndef TESTS_COSAPI_HOSTSTORE_STORETESTFILES_H
#define TESTS_COSAPI_HOSTSTORE_STORETESTFILES_H

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "COSAPI/HostStore/LocalStorage_MOH.h"
#include "StoreTestKeys.h"
#include "support/TempDir.h"

namespace storetest {

using Bytes = std::vector<uint8_t>;

inline Bytes readAll(const std::string &path)
{
	std::ifstream f(path, std::ios::binary);
	return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void writeAll(const std::string &path, const Bytes &b)
{
	std::ofstream f(path, std::ios::binary | std::ios::trunc);
	f.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

inline mode_t modeOf(const std::string &path)
{
	struct stat st {};
	stat(path.c_str(), &st);
	return st.st_mode & 0777;
}

/* The names in a directory other than "." and "..", sorted. */
inline std::vector<std::string> namesIn(const std::string &dir)
{
	std::vector<std::string> out;
	if (DIR *d = opendir(dir.c_str())) {
		while (struct dirent *e = readdir(d))
			if (e->d_name[0] != '.')
				out.push_back(e->d_name);
		closedir(d);
	}
	std::sort(out.begin(), out.end());
	return out;
}

class TemplateStoreBed : public ::testing::Test
{
protected:
	cosapi::test::TempDir tmp;
	ScopedKeys keys;
	std::string dir = tmp.path() + "/store/";
	LocalStorage_MOH store{ dir };
};

} /* namespace storetest */

#endif
