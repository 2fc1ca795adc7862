/* Whole files that survive a crash or a full disk: a file is written to a
 * private temporary file beside its name ("<name>.XXXXXX", mode 0600,
 * locked while it has that name), synced, put in place by rename (or link,
 * when the name must not exist yet) and the directory synced, so the name
 * holds either the old file or the whole new one.
 *
 * A failure means the name still holds what it held before. Once the new
 * file is in place the write has succeeded: a directory sync that fails
 * after that (EIO, or EINVAL from a file system that cannot sync
 * directories) cannot undo it, so it is logged, once per directory and
 * error, instead of returned.
 *
 * Directories are made 0700 and their parent synced. Results are errno
 * values (0 on success). */
#ifndef COSAPI_COMMUTIL_DURABLEFILE_H
#define COSAPI_COMMUTIL_DURABLEFILE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cosapi {

class DurableFile
{
public:
	enum class Place {
		Replace,    /* rename over whatever is there */
		CreateOnly, /* link; EEXIST when the name is taken */
	};

	/* The points a write passes, in order, for tests that check them. */
	enum class Step {
		FileSynced,	 /* the temporary file holds all bytes, synced */
		Placed,		 /* the name refers to the new file */
		DirectorySynced, /* the name is durable */
	};
	class Probe
	{
	public:
		virtual ~Probe() = default;
		virtual void onStep(Step step, const std::string &path) = 0;
	};
	/* Installs a probe (null removes it); returns the previous one. */
	static Probe *setProbe(Probe *probe);

	static int write(const std::string &path, const uint8_t *data, size_t length,
			 Place place = Place::Replace);

	/* Every missing directory along path, mode 0700, each prefix ending
	 * before one of the separators first; created is told each one it
	 * makes. */
	static int makeDirs(const std::string &path,
			    const std::function<void(const std::string &)> &created = nullptr,
			    const char *separators = "/");

	/* Syncs the directory that holds path (its name up to the last '/'),
	 * so renames and removals in it survive a crash. */
	static int syncParent(const std::string &path);
	/* The same after a change of names that has happened already: a
	 * failure is logged (once per directory and error), not returned. */
	static void settleParent(const std::string &path);

	/* Removes the temporary files that a crash left in dir: names of the
	 * form "<record>.XXXXXX" (six characters of mkostemp's alphabet) whose
	 * <record> part isRecordName accepts, regular files that no write holds
	 * any more. Nothing else is touched. Returns how many were removed. */
	static size_t removeLeftovers(const std::string &dir,
				      const std::function<bool(const std::string &)> &isRecordName);

	/* The whole regular file at path, or its open descriptor read from the
	 * start: ENOENT when there is none (or it is no regular file), EFBIG
	 * when it is larger than maxBytes, EIO when it shrinks while read. */
	static int readAll(const std::string &path, size_t maxBytes, std::vector<uint8_t> &out);
	static int readAll(int fd, size_t maxBytes, std::vector<uint8_t> &out);
};

} /* namespace cosapi */

#endif
