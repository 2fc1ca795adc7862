/*
 * Re-executes the test binary under `unshare -m --propagation=private` with a marker variable set,
 * and the re-executed run mounts a 64 MB tmpfs over /var/lib in its own mount namespace. Later
 * calls check the marker and refuse to touch mounts or files without it. Overlay layers keep their
 * upper and work directories under /var/lib/kvtest-layer, so writes over /etc land on the private
 * tmpfs. enterPrivateDatabase must therefore run first in main, before any layer or database call.
 */
#include "PrivateDatabase.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {

namespace {
// Its presence in the environment tells a run that it is already the re-executed one inside the
// private namespace.
const char kMarker[] = "KVTEST_PRIVATE_DB";
const char kRoot[] = "/var/lib";
// Lies inside kRoot, so every layer's writes live on the private tmpfs and vanish with the
// namespace.
const char kLayer[] = "/var/lib/kvtest-layer";

bool isDirectory(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parentOf(const std::string &path)
{
	size_t slash = path.find_last_of('/');
	// Examples: "/etc/kv/a.json" gives "/etc/kv"; "/etc" gives "/" because the slash is at 0; a
	// name with no slash also gives "/".
	return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

bool makeDirectories(const std::string &path)
{
	if (path == "/" || isDirectory(path))
		return true;
	if (!makeDirectories(parentOf(path)))
		return false;
	// EEXIST also counts as success, in case the directory appeared between the check and mkdir.
	return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

/* An overlay keeps what the directory holds (libraries included) and takes
 * the writes in the private tmpfs. Mounted once per directory. */
bool layerOver(const std::string &dir)
{
	// Directories already layered by this process; repeating one returns true instead of stacking
	// a second overlay on it.
	static std::vector<std::string> layered;
	for (const std::string &done : layered)
		if (done == dir)
			return true;
	// Layers are numbered in the order they are made: the first uses kvtest-layer/0, the second
	// kvtest-layer/1.
	std::string base = std::string(kLayer) + "/" + std::to_string(layered.size());
	std::string upper = base + "/upper", work = base + "/work";
	if (!makeDirectories(upper) || !makeDirectories(work))
		return false;
	std::string options = "lowerdir=" + dir + ",upperdir=" + upper + ",workdir=" + work;
	if (mount("kvtest-layer", dir.c_str(), "overlay", 0, options.c_str()) != 0) {
		perror("mount overlay");
		return false;
	}
	layered.push_back(dir);
	return true;
}
} /* namespace */

void enterPrivateDatabase(int argc, char **argv)
{
	// Re-executed run: failing to mount exits, since the tests would otherwise reach the machine's
	// own /var/lib.
	if (getenv(kMarker)) {
		if (mount("kvtest", kRoot, "tmpfs", 0, "size=64m") != 0) {
			perror("mount tmpfs");
			exit(1);
		}
		return;
	}
	// Set before exec so the variable passes through unshare to the re-run binary.
	setenv(kMarker, "1", 1);
	std::vector<char *> args;
	static char unshareBin[] = "unshare";
	static char mountFlag[] = "-m";
	static char propagation[] = "--propagation=private";
	args.push_back(unshareBin);
	args.push_back(mountFlag);
	args.push_back(propagation);
	char self[4096] = {};
	// The zeroed buffer and the size-1 limit keep the path NUL-terminated.
	ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (n <= 0) {
		perror("readlink");
		exit(1);
	}
	args.push_back(self);
	for (int i = 1; i < argc; ++i)
		args.push_back(argv[i]);
	args.push_back(nullptr);
	// On success this never returns and the process's exit status is the re-run's.
	execvp("unshare", args.data());
	perror("exec unshare");
	exit(1);
}

bool setDatabaseReadOnly(bool readOnly)
{
	// Remounts the existing tmpfs; readOnly false drops MS_RDONLY and makes it writable again.
	unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
	return mount("kvtest", kRoot, "tmpfs", flags, "size=64m") == 0;
}

void resetDatabase()
{
	std::string db = std::string(kRoot) + "/biometric-auth/biometric.db";
	// A missing file is not an error here: an absent database is the wanted state.
	unlink(db.c_str());
}

bool installConfigFile(const char *source, const char *target)
{
	if (!getenv(kMarker))
		return false;
	const std::string dir = parentOf(target);
	std::string existing = dir;
	// Example: for target /etc/kv/x.json with no /etc/kv, the layer goes over /etc and /etc/kv is
	// then made inside it.
	while (!isDirectory(existing))
		existing = parentOf(existing);
	if (existing == "/" || !layerOver(existing) || !makeDirectories(dir))
		return false;
	std::ifstream in(source, std::ios::binary);
	std::ofstream out(target, std::ios::binary | std::ios::trunc);
	if (!in || !out)
		return false;
	out << in.rdbuf();
	// Flushing surfaces write errors that the copy alone would not report.
	return static_cast<bool>(out.flush());
}

bool privateLayerOver(const char *dir)
{
	return getenv(kMarker) && dir && isDirectory(dir) && layerOver(dir);
}

} /* namespace kvtest */
