/*
 * Checks COSFactory's lookup of a core by device type and the COSInstance bundle it assembles from
 * that core's getters, using the fake core from FakeBundle.h. The fake logs each construction as
 * "+name", each destruction as "-name" and each getter call as "get...", so the tests compare
 * order as well as outcome. getCOSInstance builds the adapter first and then one API per offered
 * slot, and the core is gone before the bundle is used. On release the APIs go before the adapter
 * they borrow, and a failing getter stops the build and destroys everything made so far.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "COSAPI/Factory/COSFactory.h"
#include "COSAPI/Factory/COSInstance.h"
#include "FakeBundle.h"

using namespace facade_test;

namespace {

constexpr COSRet kOK = 0;
constexpr COSRet kArgumentBad = 0x80000002;
constexpr COSRet kHostMemory = 0x80000009;
constexpr COSRet kNotSupported = 0x8000000C;

/* A device type no catalogue row will ever take. */
constexpr _COSAPI_COSTYPE kTestType = 228;

/* The API objects borrow the adapter, so it goes last. */
const std::vector<std::string> kDestructionOrder = { "-dev",     "-ewallet", "-fp",   "-auth",
						     "-skf",     "-disk",    "-test", "-reader",
						     "-nrtb",    "-tax",     "-printer", "-txna",
						     "-spi",     "-adapter" };

// Resets the shared fake core before and after every test, so offered slots, failure settings and
// the log never carry over into the next test.
class Factory : public ::testing::Test
{
protected:
	void SetUp() override { resetFakeCore(); }
	void TearDown() override { resetFakeCore(); }
	EventLog &log() { return fakeCore().log; }
};

TEST_F(Factory, TypesWithoutACoreAreNotSupported)
{
	// Covers types without a row as well as negative and extreme ints; on refusal the out pointer
	// keeps its sentinel.
	for (int costype : { 2, 228, 234, -1, INT_MIN, INT_MAX }) {
		CommonCore *core = reinterpret_cast<CommonCore *>(0x8);
		EXPECT_EQ(COSFactory::getCommonCore(costype, &core), kNotSupported) << costype;
		EXPECT_EQ(core, reinterpret_cast<CommonCore *>(0x8)) << costype;
	}
	EXPECT_EQ(COSFactory::getCommonCore(20, nullptr), kArgumentBad);

	COSInstance *instance = reinterpret_cast<COSInstance *>(0x8);
	// Unlike getCommonCore, getCOSInstance sets its out pointer to null when it fails.
	EXPECT_EQ(COSFactory::getCOSInstance(nullptr, 2, &instance), kNotSupported);
	EXPECT_EQ(instance, nullptr);
	EXPECT_EQ(COSFactory::getCOSInstance(nullptr, 2, nullptr), kArgumentBad);
	// Releasing a null instance returns kOK.
	EXPECT_EQ(COSFactory::releaseCOSInstance(nullptr), kOK);
}

TEST_F(Factory, TestRowsTakeOverAndGoAway)
{
	{
		// ScopedCoreRow makes kTestType resolvable only while it is in scope; after the block the
		// lookup fails again.
		ScopedCoreRow row(kTestType);
		CommonCore *core = nullptr;
		ASSERT_EQ(COSFactory::getCommonCore(kTestType, &core), kOK);
		ASSERT_NE(core, nullptr);
		EXPECT_EQ(core->cosType(), kTestType);
		// The core returned by getCommonCore belongs to the caller.
		delete core;
	}
	CommonCore *core = nullptr;
	EXPECT_EQ(COSFactory::getCommonCore(kTestType, &core), kNotSupported);
	EXPECT_EQ(core, nullptr);
}

TEST_F(Factory, DeviceAPIOnlyBundle)
{
	ScopedCoreRow row(kTestType);
	// offered is a bit mask over slots; only the device API's bit is set here.
	fakeCore().offered = 1u << kDev;
	COSInstance *instance = nullptr;
	ASSERT_EQ(COSFactory::getCOSInstance(nullptr, kTestType, &instance), kOK);
	ASSERT_NE(instance, nullptr);
	// The bundle's base API is the fake adapter, and the device API holds that same adapter.
	EXPECT_EQ(instance->baseAPI(), fakeCore().adapter);
	ASSERT_NE(instance->devAPI(), nullptr);
	EXPECT_EQ(fakeCore().dev->adapter(), fakeCore().adapter);
	EXPECT_EQ(instance->eWalletAPI(), nullptr);
	EXPECT_EQ(instance->fpAPI(), nullptr);
	EXPECT_EQ(instance->authAPI(), nullptr);
	EXPECT_EQ(instance->skfAPI(), nullptr);
	EXPECT_EQ(instance->diskAPI(), nullptr);
	EXPECT_EQ(instance->testAPI(), nullptr);
	EXPECT_EQ(instance->readerAPI(), nullptr);
	EXPECT_EQ(instance->nrtbAPI(), nullptr);
	EXPECT_EQ(instance->taxAPI(), nullptr);
	EXPECT_EQ(instance->printerAPI(), nullptr);
	EXPECT_EQ(instance->txnaAPI(), nullptr);
	EXPECT_EQ(instance->spiAPI(), nullptr);
	/* The Core is gone before anyone uses the bundle; the adapter was
	 * built once for all getters. */
	EXPECT_EQ(log().count("-core"), 1u);
	EXPECT_EQ(log().count("getUserBaseAPI"), 1u);

	log().clear();
	EXPECT_EQ(COSFactory::releaseCOSInstance(instance), kOK);
	// Release destroys the device API before the adapter it borrows.
	EXPECT_EQ(log().events(), (std::vector<std::string>{ "-dev", "-adapter" }));
}

TEST_F(Factory, BundleGoesAdapterLast)
{
	ScopedCoreRow row(kTestType);
	COSInstance *instance = nullptr;
	ASSERT_EQ(COSFactory::getCOSInstance(nullptr, kTestType, &instance), kOK);
	/* Built in slot order. */
	EXPECT_EQ(log().withPrefix('+'),
		  (std::vector<std::string>{ "+core", "+adapter", "+ewallet", "+fp", "+auth", "+dev",
					     "+skf", "+disk", "+test", "+reader", "+nrtb", "+tax",
					     "+printer", "+txna", "+spi" }));
	ASSERT_NE(instance->eWalletAPI(), nullptr);
	ASSERT_NE(instance->spiAPI(), nullptr);
	log().clear();
	COSFactory::releaseCOSInstance(instance);
	// Destruction does not follow the build order: the device API goes first and the adapter last.
	EXPECT_EQ(log().events(), kDestructionOrder);
}

TEST_F(Factory, AdapterOnlyBundleDestroysCleanly)
{
	ScopedCoreRow row(kTestType);
	// With no slot offered the bundle holds only the adapter, so that is all release destroys.
	fakeCore().offered = 0;
	COSInstance *instance = nullptr;
	ASSERT_EQ(COSFactory::getCOSInstance(nullptr, kTestType, &instance), kOK);
	EXPECT_EQ(instance->devAPI(), nullptr);
	log().clear();
	COSFactory::releaseCOSInstance(instance);
	EXPECT_EQ(log().events(), (std::vector<std::string>{ "-adapter" }));
}

/* A builder failing at any step: the failure comes back, nothing after it
 * is asked for, the Core goes first and then everything built, adapter
 * last. */
TEST_F(Factory, FailingBuilderDestroysWhatItMade)
{
	ScopedCoreRow row(kTestType);
	// Runs once per slot from the adapter onward, each time failing at that slot with a code
	// unique to it.
	for (int failAt = kAdapter; failAt < kSlotCount; ++failAt) {
		SCOPED_TRACE(slotName(static_cast<Slot>(failAt)));
		resetFakeCore();
		fakeCore().failAt = failAt;
		fakeCore().failWith = 0x80000040u + static_cast<COSRet>(failAt);

		COSInstance *instance = reinterpret_cast<COSInstance *>(0x8);
		EXPECT_EQ(COSFactory::getCOSInstance(nullptr, kTestType, &instance),
			  0x80000040u + static_cast<COSRet>(failAt));
		EXPECT_EQ(instance, nullptr);

		std::vector<std::string> asked;
		std::vector<std::string> built;
		std::vector<std::string> expectedGone;
		// The adapter's getter is logged as getUserBaseAPI; every other getter as get: followed by
		// the slot name.
		const std::string failing = failAt == kAdapter
						    ? std::string("getUserBaseAPI")
						    : std::string("get:") + slotName(static_cast<Slot>(failAt));
		// rfind with start position 0 matches only events that begin with get.
		for (const std::string &event : log().events()) {
			if (event.rfind("get", 0) == 0)
				asked.push_back(event);
		}
		ASSERT_FALSE(asked.empty());
		EXPECT_EQ(asked.back(), failing);
		// The failing getter must be the last one asked, with one request for each slot up to and
		// including it.
		EXPECT_EQ(asked.size(), static_cast<size_t>(failAt) + 1);

		for (int slot = kAdapter; slot < failAt; ++slot)
			built.push_back(std::string("+") + slotName(static_cast<Slot>(slot)));
		std::vector<std::string> plus = log().withPrefix('+');
		// The first + event is the core itself, which the built list leaves out.
		plus.erase(plus.begin()); /* +core */
		EXPECT_EQ(plus, built);

		// Keeps kDestructionOrder's order but only for slots that were built, then puts -core in
		// front because the core is destroyed first.
		for (const std::string &gone : kDestructionOrder) {
			if (std::find(built.begin(), built.end(), "+" + gone.substr(1)) != built.end())
				expectedGone.push_back(gone);
		}
		expectedGone.insert(expectedGone.begin(), "-core");
		EXPECT_EQ(log().withPrefix('-'), expectedGone);
	}
}

TEST_F(Factory, AllocationFailureInABuilder)
{
	ScopedCoreRow row(kTestType);
	fakeCore().failAt = kDisk;
	// A std::bad_alloc from the disk getter is reported as kHostMemory; the slots built before it,
	// ewallet, fp, auth, dev and skf, are destroyed in kDestructionOrder's order with the adapter
	// last.
	fakeCore().throwBadAlloc = true;
	COSInstance *instance = nullptr;
	EXPECT_EQ(COSFactory::getCOSInstance(nullptr, kTestType, &instance), kHostMemory);
	EXPECT_EQ(instance, nullptr);
	EXPECT_EQ(log().withPrefix('-'),
		  (std::vector<std::string>{ "-core", "-dev", "-ewallet", "-fp", "-auth", "-skf",
					     "-adapter" }));
}

/* A Core of the test's own to look at the adapter cache. */
class CountingCore : public CommonCore
{
public:
	CountingCore() : CommonCore(kTestType) {}
	// Counts every call, including those with a null out pointer or a set failure, and on success
	// returns a new adapter writing to this core's log.
	COSRet getUserBaseAPI(BaseAPIEx **out) override
	{
		++built;
		if (!out)
			return COS_ARGUMENTBAD;
		if (result != kOK)
			return result;
		*out = new FakeAdapter(&log);
		return kOK;
	}
	// Builds the device API through makeAPI, which the tests below show takes the adapter from the
	// core's cache.
	COSRet getDevAPI(DevAPI **out) override { return makeAPI<FakeAdapter, FakeDevAPI>(out, &log); }

	EventLog log;
	int built = 0;
	COSRet result = kOK;
};

TEST_F(Factory, AdapterIsBuiltOnceAndShared)
{
	CountingCore core;
	// getBaseAPI caches what getUserBaseAPI builds: two requests give the same pointer for one
	// build, and getDevAPI reuses it.
	EXPECT_EQ(core.getBaseAPI(nullptr), kArgumentBad);
	BaseAPIEx *first = nullptr;
	BaseAPIEx *second = nullptr;
	ASSERT_EQ(core.getBaseAPI(&first), kOK);
	ASSERT_EQ(core.getBaseAPI(&second), kOK);
	EXPECT_EQ(first, second);
	EXPECT_EQ(core.built, 1);

	DevAPI *dev = nullptr;
	ASSERT_EQ(core.getDevAPI(&dev), kOK);
	EXPECT_EQ(static_cast<FakeDevAPI *>(dev)->adapter(), first);
	EXPECT_EQ(core.built, 1);
	EXPECT_EQ(core.getDevAPI(nullptr), kArgumentBad);
	/* The Core never owns what it built. */
	delete dev;
	delete first;

	// CountingCore does not override getFPAPI; the default reports kOK and writes null.
	EXPECT_EQ(core.getFPAPI(nullptr), kArgumentBad);
	FPAPI *fp = reinterpret_cast<FPAPI *>(0x8);
	EXPECT_EQ(core.getFPAPI(&fp), kOK);
	EXPECT_EQ(fp, nullptr);
}

TEST_F(Factory, GetterWithoutAdapterDropsWhatItHeld)
{
	CountingCore core;
	core.result = 0x80000036;
	BaseAPIEx *adapter = reinterpret_cast<BaseAPIEx *>(0x8);
	// A failing adapter build is passed through and leaves the caller's pointer as it was.
	EXPECT_EQ(core.getBaseAPI(&adapter), 0x80000036u);
	EXPECT_EQ(adapter, reinterpret_cast<BaseAPIEx *>(0x8));

	DevAPI *dev = new MinimalDevAPI(nullptr, &core.log);
	// A getter that cannot get the adapter deletes the API the out pointer already held, hence the
	// -dev event, and writes null.
	EXPECT_EQ(core.getDevAPI(&dev), 0x80000036u);
	EXPECT_EQ(dev, nullptr);
	EXPECT_EQ(core.log.count("-dev"), 1u);
	// built is 2 because a failed build is not cached, so getDevAPI asked for the adapter again.
	EXPECT_EQ(core.built, 2);
}

} /* namespace */
