#include "PrivateDatabase.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {

namespace {
const char kMarker[] = "KVTEST_PRIVATE_DB";
const char kRoot[] = "/var/lib";
} /* namespace */

void enterPrivateDatabase(int argc, char **argv)
{
	if (getenv(kMarker)) {
		if (mount("kvtest", kRoot, "tmpfs", 0, "size=64m") != 0) {
			perror("mount tmpfs");
			exit(1);
		}
		return;
	}
	setenv(kMarker, "1", 1);
	std::vector<char *> args;
	static char unshareBin[] = "unshare";
	static char mountFlag[] = "-m";
	static char propagation[] = "--propagation=private";
	args.push_back(unshareBin);
	args.push_back(mountFlag);
	args.push_back(propagation);
	char self[4096] = {};
	ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (n <= 0) {
		perror("readlink");
		exit(1);
	}
	args.push_back(self);
	for (int i = 1; i < argc; ++i)
		args.push_back(argv[i]);
	args.push_back(nullptr);
	execvp("unshare", args.data());
	perror("exec unshare");
	exit(1);
}

bool setDatabaseReadOnly(bool readOnly)
{
	unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
	return mount("kvtest", kRoot, "tmpfs", flags, "size=64m") == 0;
}

void resetDatabase()
{
	std::string db = std::string(kRoot) + "/biometric-auth/biometric.db";
	unlink(db.c_str());
}

} /* namespace kvtest */
