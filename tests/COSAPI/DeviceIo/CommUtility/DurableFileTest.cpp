/* Durable whole-file writes: what a failing sync means before and after the
 * new file is in place, and the removal of the temporary files a crash
 * leaves beside the names. */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/DurableFile.h"
#include "support/DurableSteps.h"
#include "support/FailingSync.h"
#include "support/RecordingSyslog.h"
#include "support/TempDir.h"

namespace {

using cosapi::DurableFile;
using cosapi::test::FailingSync;
using cosapi::test::TempDir;

std::string contentOf(const std::string &path)
{
	std::ifstream f(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::vector<std::string> namesIn(const std::string &dir)
{
	std::vector<std::string> out;
	if (DIR *d = opendir(dir.c_str())) {
		while (struct dirent *e = readdir(d))
			if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
				out.push_back(e->d_name);
		closedir(d);
	}
	std::sort(out.begin(), out.end());
	return out;
}

int put(const std::string &path, const std::string &text,
	DurableFile::Place place = DurableFile::Place::Replace)
{
	return DurableFile::write(path, reinterpret_cast<const uint8_t *>(text.data()), text.size(),
				  place);
}

size_t mentions(const cosapi::test::RecordingSyslog &log, const std::string &what)
{
	size_t n = 0;
	for (const std::string &m : log.messages())
		n += m.find(what) != std::string::npos;
	return n;
}

/* Once the name holds the new file, the write has happened: a directory
 * that cannot be synced afterwards is logged, never reported as a failure
 * the caller would take for "the old file is still there". */
TEST(DurableFile, PlacedFileIsASuccessWhenOnlyTheDirectorySyncFails)
{
	for (int err : { EIO, EINVAL }) {
		SCOPED_TRACE(err);
		TempDir tmp;
		const std::string replaced = tmp.path() + "/replaced", created = tmp.path() + "/created";
		ASSERT_EQ(put(replaced, "old"), 0);
		cosapi::test::RecordingSyslog log;
		FailingSync failing(err);
		EXPECT_EQ(put(replaced, "new"), 0);
		EXPECT_EQ(contentOf(replaced), "new");
		EXPECT_EQ(put(created, "first", DurableFile::Place::CreateOnly), 0);
		EXPECT_EQ(contentOf(created), "first");
		/* A name that exists is still refused, before anything is placed. */
		EXPECT_EQ(put(created, "second", DurableFile::Place::CreateOnly), EEXIST);
		EXPECT_EQ(contentOf(created), "first");
		EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{ "created", "replaced" }));
		EXPECT_GE(failing.directories.load(), 2);
		/* Said once for the directory, not at every write into it. */
		EXPECT_EQ(mentions(log, tmp.path() + " cannot be synced"), 1u);
		EXPECT_EQ(log.messages().size(), 1u);
	}
}

/* Before the name is changed a failure is returned and the old file kept. */
TEST(DurableFile, FileSyncFailureKeepsTheOldFile)
{
	for (int err : { EIO, EINVAL }) {
		SCOPED_TRACE(err);
		TempDir tmp;
		const std::string path = tmp.path() + "/record";
		ASSERT_EQ(put(path, "old"), 0);
		FailingSync failing(0, err);
		EXPECT_EQ(put(path, "new"), err);
		EXPECT_EQ(contentOf(path), "old");
		EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{ "record" }));
	}
}

bool eightDigits(const std::string &name)
{
	return name.size() == 8 && name.find_first_not_of("0123456789") == std::string::npos;
}

/* Only "<record name>.XXXXXX" with six characters of mkostemp's alphabet,
 * and only regular files: everything else in the directory stays. */
TEST(DurableFile, LeftoversOfRecordNamesAreRemovedAndNothingElse)
{
	TempDir tmp;
	const std::vector<std::string> leftovers = { "00000003.Ab3xYz", "00000003.000000",
						     "00000007.zzZZ09" };
	const std::vector<std::string> kept = {
		"00000003",	     "00000003.Ab3xY",	"00000003.Ab3xYzQ", "00000003.Ab-xYz",
		"00000003.tmp",	     "0000003.Ab3xYz",	"notes.Ab3xYz",	    "00000003_Ab3xYz",
		".Ab3xYz",	     "00000003.Ab3x.z",
	};
	for (const std::string &n : leftovers)
		tmp.writeFile(n, "sealed template");
	for (const std::string &n : kept)
		tmp.writeFile(n, "other");
	/* Not regular files: a directory and a link of the leftover form. */
	tmp.makeDir("00000004.AbCdEf");
	tmp.symlink(tmp.path() + "/00000003", "00000005.AbCdEf");

	EXPECT_EQ(DurableFile::removeLeftovers(tmp.path(), eightDigits), leftovers.size());
	std::vector<std::string> expected = kept;
	expected.push_back("00000004.AbCdEf");
	expected.push_back("00000005.AbCdEf");
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(namesIn(tmp.path()), expected);
	EXPECT_EQ(contentOf(tmp.path() + "/00000003"), "other");
	/* The same with the directory named with a trailing '/'. */
	tmp.writeFile("00000009.qwerty", "x");
	EXPECT_EQ(DurableFile::removeLeftovers(tmp.path() + "/", eightDigits), 1u);
	EXPECT_EQ(namesIn(tmp.path()), expected);
	EXPECT_EQ(DurableFile::removeLeftovers(tmp.path() + "/none", eightDigits), 0u);
}

/* A sweep that runs while another write is between its temporary file and
 * the rename leaves that file alone, and the write goes through. */
class SweepWhileWriting : public DurableFile::Probe
{
public:
	explicit SweepWhileWriting(std::string dir) : dir_(std::move(dir)) {}
	void onStep(DurableFile::Step step, const std::string &path) override
	{
		if (step != DurableFile::Step::FileSynced)
			return;
		removed = DurableFile::removeLeftovers(dir_, eightDigits);
		struct stat st;
		tempKept = ::lstat(path.c_str(), &st) == 0;
	}
	size_t removed = 99;
	bool tempKept = false;

private:
	std::string dir_;
};

TEST(DurableFile, WriteInProgressIsNoLeftover)
{
	TempDir tmp;
	SweepWhileWriting sweep(tmp.path());
	DurableFile::Probe *previous = DurableFile::setProbe(&sweep);
	const int result = put(tmp.path() + "/00000001", "new");
	DurableFile::setProbe(previous);
	EXPECT_EQ(result, 0);
	EXPECT_EQ(sweep.removed, 0u);
	EXPECT_TRUE(sweep.tempKept);
	EXPECT_EQ(contentOf(tmp.path() + "/00000001"), "new");
	EXPECT_EQ(namesIn(tmp.path()), (std::vector<std::string>{ "00000001" }));
}

} /* namespace */
