/* Records the steps of every durable file write while installed, so a test
 * can see that a name is synced in its directory after it was put in
 * place. */
#ifndef TESTS_SUPPORT_DURABLESTEPS_H
#define TESTS_SUPPORT_DURABLESTEPS_H

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/DurableFile.h"

namespace cosapi {
namespace test {

class DurableSteps : public DurableFile::Probe
{
public:
	using Step = DurableFile::Step;
	using Entry = std::pair<Step, std::string>;

	DurableSteps() : previous_(DurableFile::setProbe(this)) {}
	~DurableSteps() override { DurableFile::setProbe(previous_); }

	void onStep(Step step, const std::string &path) override
	{
		std::lock_guard<std::mutex> lock(mutex_);
		steps_.emplace_back(step, path);
	}
	std::vector<Entry> steps() const
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return steps_;
	}
	/* The steps of the writes that put the given name in place, with the
	 * temporary file's name cut to "<name>.tmp". */
	std::vector<Entry> of(const std::string &path) const
	{
		std::vector<Entry> out;
		for (const Entry &e : steps()) {
			if (e.first == Step::FileSynced && e.second.rfind(path + ".", 0) == 0 &&
			    e.second.size() == path.size() + 7)
				out.emplace_back(e.first, path + ".tmp");
			else if (e.first == Step::Placed && e.second == path)
				out.push_back(e);
			else if (e.first == Step::DirectorySynced && !out.empty() &&
				 out.back().first == Step::Placed)
				out.push_back(e);
		}
		return out;
	}

private:
	mutable std::mutex mutex_;
	std::vector<Entry> steps_;
	DurableFile::Probe *previous_;
};

} /* namespace test */
} /* namespace cosapi */

#endif
