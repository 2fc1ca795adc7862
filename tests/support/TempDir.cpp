/*
 * Scoped test directories and path redirection: TempDir makes a unique directory under the system
 * temp path and removes it with all its contents on destruction, while ScopedRootDir swaps the
 * seam's root directory and restores the earlier one when it goes.
 */
#include "support/TempDir.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "COSAPI/DeviceIo/CommUtility/Seams.h"

namespace fs = std::filesystem;

namespace cosapi {
namespace test {

TempDir::TempDir()
{
	std::string tmpl = (fs::temp_directory_path() / "cosapi-test-XXXXXX").string();
	// mkdtemp replaces the six X in place, so tmpl must be a writable buffer; afterwards it holds
	// the created name.
	if (!mkdtemp(tmpl.data()))
		throw std::runtime_error("mkdtemp failed");
	path_ = tmpl;
}

TempDir::~TempDir()
{
	std::error_code ec;
	// The error_code overload keeps a failed removal from throwing out of the destructor.
	fs::remove_all(path_, ec);
}

void TempDir::writeFile(const std::string &relative, const std::string &content) const
{
	fs::path p = fs::path(path_) / relative;
	fs::create_directories(p.parent_path());
	std::ofstream out(p, std::ios::binary | std::ios::trunc);
	out << content;
}

void TempDir::makeDir(const std::string &relative) const
{
	fs::create_directories(fs::path(path_) / relative);
}

void TempDir::symlink(const std::string &target, const std::string &relative) const
{
	fs::path p = fs::path(path_) / relative;
	fs::create_directories(p.parent_path());
	fs::create_symlink(target, p);
}

ScopedRootDir::ScopedRootDir(const std::string &root)
	: previous_(seam::rootDir())
{
	seam::setRootDir(root);
}

ScopedRootDir::~ScopedRootDir()
{
	seam::setRootDir(previous_);
}

} /* namespace test */
} /* namespace cosapi */
