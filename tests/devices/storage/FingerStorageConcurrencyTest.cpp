/* Two writers storing records in one directory at once: every record ends
 * up in a file of its own. */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

} /* namespace */
