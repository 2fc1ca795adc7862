/* Two writers in one directory at once: every record ends up in a file of
 * its own. */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "devices/FingerStorage.h"
#include "support/TempDir.h"

namespace {

constexpr int kPerWriter = 40;

_kv_store_data namedRecord(const std::string &name, uint32_t slot)
{
	_COSAPI_DevInfo info;
	std::memset(&info, 0, sizeof(info));
	_COSAPI_FPRecord record{};
	record.kind = COSAPI_FPDATA_INDEX;
	record.index = slot;
	_kv_store_data data;
	EXPECT_EQ(FingerStorage::fpRecord2StoreData(&info, name.c_str(), &record, &data), COS_OK);
	return data;
}

TEST(FingerStorageConcurrency, TwoWritersLoseNoRecord)
{
	cosapi::test::TempDir dir;
	cosapi::test::ScopedRootDir root{ dir.path() };
	std::atomic<int> ready{ 0 };
	std::atomic<int> failures{ 0 };
	auto writer = [&](char who) {
		std::vector<_kv_store_data> records;
		for (int i = 0; i < kPerWriter; ++i)
			records.push_back(namedRecord(std::string(1, who) + std::to_string(i), uint32_t(i)));
		/* Both start storing only once both are ready. */
		++ready;
		while (ready.load() < 2)
			std::this_thread::yield();
		for (const _kv_store_data &r : records)
			if (FingerStorage::storeFinger("user", &r) != COS_OK)
				++failures;
	};
	std::thread a(writer, 'a'), b(writer, 'b');
	a.join();
	b.join();
	EXPECT_EQ(failures.load(), 0);

	size_t count = 0;
	ASSERT_EQ(FingerStorage::readFingers("user", nullptr, &count), COS_OK);
	ASSERT_EQ(count, size_t(2 * kPerWriter));
	std::vector<_kv_store_data> stored(count);
	ASSERT_EQ(FingerStorage::readFingers("user", stored.data(), &count), COS_OK);
	std::set<std::string> names;
	for (const _kv_store_data &r : stored)
		names.insert(r.name);
	std::set<std::string> expected;
	for (char who : { 'a', 'b' })
		for (int i = 0; i < kPerWriter; ++i)
			expected.insert(std::string(1, who) + std::to_string(i));
	EXPECT_EQ(names, expected);
}

/* Holds a reorder at its first "rename file" line (logged just before the
 * record moves) until the other writer has stored its record: the name the
 * reorder is about to give is taken meanwhile. */
class StoreBeforeTheFirstMove : public cosapi::seam::SyslogApi
{
public:
	StoreBeforeTheFirstMove() : previous_(cosapi::seam::setSyslogApi(this)) {}
	~StoreBeforeTheFirstMove() override { cosapi::seam::setSyslogApi(previous_); }
	void openlog(const char *, int, int) override {}
	void closelog() override {}
	void syslog(int, const char *, const char *, int, const char *,
		    const char *message) override
	{
		if (std::strncmp(message, "rename file: ", 13) != 0)
			return;
		std::unique_lock<std::mutex> lock(mutex_);
		if (state_ != State::Idle)
			return;
		state_ = State::Moving;
		changed_.notify_all();
		changed_.wait(lock, [&] { return state_ == State::Stored; });
	}
	/* The other writer: waits for the reorder's first move, stores, lets
	 * the move go on. */
	void storeWhenMoving(const _kv_store_data &record)
	{
		{
			std::unique_lock<std::mutex> lock(mutex_);
			changed_.wait(lock, [&] { return state_ == State::Moving; });
		}
		stored = FingerStorage::storeFinger("user", &record);
		std::lock_guard<std::mutex> lock(mutex_);
		state_ = State::Stored;
		changed_.notify_all();
	}
	COSRet stored = COS_UNKOWN;

private:
	enum class State { Idle, Moving, Stored };
	std::mutex mutex_;
	std::condition_variable changed_;
	State state_ = State::Idle;
	cosapi::seam::SyslogApi *previous_;
};

TEST(FingerStorageConcurrency, ReorderNeverReplacesARecordStoredMeanwhile)
{
	cosapi::test::TempDir dir;
	cosapi::test::ScopedRootDir root{ dir.path() };
	/* Records 1 and 3; record 1 is to become 0, a name the other writer's
	 * record takes first. */
	const _kv_store_data x = namedRecord("x", 0), one = namedRecord("one", 1),
			     y = namedRecord("y", 2), three = namedRecord("three", 3);
	for (const _kv_store_data *r : { &x, &one, &y, &three })
		ASSERT_EQ(FingerStorage::storeFinger("user", r), COS_OK);
	ASSERT_EQ(FingerStorage::deleteFingers("user", &x, 1), COS_OK);
	ASSERT_EQ(FingerStorage::deleteFingers("user", &y, 1), COS_OK);

	COSRet reordered = COS_UNKOWN;
	{
		StoreBeforeTheFirstMove race;
		std::thread other([&]() { race.storeWhenMoving(namedRecord("new", 9)); });
		reordered = FingerStorage::reorderFinger("user");
		other.join();
		EXPECT_EQ(race.stored, COS_OK);
	}
	EXPECT_EQ(reordered, COS_OK);
	std::vector<_kv_store_data> stored(4);
	size_t count = stored.size();
	ASSERT_EQ(FingerStorage::readFingers("user", stored.data(), &count), COS_OK);
	/* All three kept, and the indexes run 0, 1, 2 again. */
	ASSERT_EQ(count, 3u);
	EXPECT_STREQ(stored[0].name, "new");
	EXPECT_STREQ(stored[1].name, "one");
	EXPECT_STREQ(stored[2].name, "three");
}

} /* namespace */
