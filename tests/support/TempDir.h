#ifndef TESTS_SUPPORT_TEMPDIR_H
#define TESTS_SUPPORT_TEMPDIR_H

#include <string>

namespace cosapi {
namespace test {

/* A private directory removed with its contents at the end of the scope. */
class TempDir
{
public:
	TempDir();
	~TempDir();
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;

	const std::string &path() const { return path_; }
	/* Creates parent folders as needed and writes the file. */
	void writeFile(const std::string &relative, const std::string &content) const;
	void makeDir(const std::string &relative) const;
	void symlink(const std::string &target, const std::string &relative) const;

private:
	std::string path_;
};

/* Points the fixed system paths at a directory for its lifetime. */
class ScopedRootDir
{
public:
	explicit ScopedRootDir(const std::string &root);
	~ScopedRootDir();

private:
	std::string previous_;
};

} /* namespace test */
} /* namespace cosapi */

#endif
