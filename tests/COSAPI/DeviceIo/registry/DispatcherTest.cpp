/* The dispatcher over fake kinds. The built-in kinds run for real but find
 * nothing: no USB device on the emulated bus, an empty system root. */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/DevRegistry.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "FakeKinds.h"
#include "sim/usb/UsbTestbed.h"
#include "support/TempDir.h"

namespace {

using cosapi::deviceio::DevRegistry;
using cosapi::test::g_fakeFuncLists;
using cosapi::test::g_fakeKinds;

/* Fake kind 0 and 1 take free slots 112 and 113; fake kind 2 stands in for
 * the built-in kind 94 in slot 84, so it enumerates before them. */
constexpr uint32_t kCodeA = 200;
// Neither 200 nor 201 is a built-in code, so each takes the lowest free user slot at registration;
// A is registered first and so lands in the lower slot and enumerates before B.
constexpr uint32_t kCodeB = 201;
// Registering fake kind 2 under built-in code 94 replaces that slot's entry points in place rather
// than taking a free slot; deleting it in TearDown brings the built-in list back.
constexpr uint32_t kCodeBuiltin = 94;

class Dispatcher : public ::testing::Test
{
protected:
	// The emulated bus and a root holding only an empty sys/class/tty come first, so the real
	// built-in enumerators find nothing and every count below comes from the fake kinds; the fake
	// records are reset before registration so their counters and logs start at zero.
	void SetUp() override
	{
		bed = std::make_unique<cosapi::sim::UsbTestbed>();
		// Without the umockdev redirection the built-in USB enumerators would see the host's real
		// bus, and the counts asserted here would depend on the machine.
		ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
		rootDir.makeDir("sys/class/tty");
		// Held through a unique_ptr so TearDown can end the root redirection at a chosen point,
		// before the USB testbed goes.
		root = std::make_unique<cosapi::test::ScopedRootDir>(rootDir.path());
		cosapi::test::resetFakeKinds();
		ASSERT_EQ(DeviceIo_AddUserDeviceType(kCodeA, &g_fakeFuncLists[0]), DEVIO_OK);
		ASSERT_EQ(DeviceIo_AddUserDeviceType(kCodeB, &g_fakeFuncLists[1]), DEVIO_OK);
		ASSERT_EQ(DeviceIo_AddUserDeviceType(kCodeBuiltin, &g_fakeFuncLists[2]), DEVIO_OK);
	}
	void TearDown() override
	{
		(void)DeviceIo_DeleteUserDeviceType(kCodeA);
		(void)DeviceIo_DeleteUserDeviceType(kCodeB);
		(void)DeviceIo_DeleteUserDeviceType(kCodeBuiltin);
		// Undone in reverse order of creation: the root redirection first, then the USB testbed.
		root.reset();
		bed.reset();
	}

	// The record is zeroed before strncpy, which copies at most size - 1 bytes, so the last byte
	// of the path field stays zero and a path that is too long still ends terminated.
	DevEnumRecord recordOf(uint32_t code, const char *path)
	{
		DevEnumRecord record;
		std::memset(&record, 0, sizeof(record));
		record.devType = code;
		std::strncpy(record.path, path, sizeof(record.path) - 1);
		return record;
	}

	cosapi::test::TempDir rootDir;
	std::unique_ptr<cosapi::test::ScopedRootDir> root;
	std::unique_ptr<cosapi::sim::UsbTestbed> bed;
};

TEST_F(Dispatcher, NothingPresent)
{
	// Starting at 99 shows that the dispatcher overwrites the count; a null record array with a
	// count pointer is a pure count query, while a null count pointer is refused even when an
	// array is given.
	size_t count = 99;
	EXPECT_EQ(DeviceIo_EnumDevice_Ex(nullptr, nullptr, &count), DEVIO_OK);
	EXPECT_EQ(count, 0u);
	DevEnumRecord records[2];
	count = 2;
	EXPECT_EQ(DeviceIo_EnumDevice_Ex(nullptr, records, &count), DEVIO_OK);
	EXPECT_EQ(count, 0u);
	EXPECT_EQ(DeviceIo_EnumDevice_Ex(nullptr, records, nullptr), DEVIO_ARGUMENTBAD);
}

TEST_F(Dispatcher, EnumerationFollowsRegistryOrderAndPassesTheContext)
{
	g_fakeKinds[0].paths = { "a-first", "a-second" };
	g_fakeKinds[1].paths = { "/dev/b" };
	g_fakeKinds[2].paths = { "0001:0009:00" };
	int context = 0;

	DevEnumRecord records[8];
	// The 0x5A fill makes any byte the dispatcher leaves unwritten visible to the tail check
	// below.
	std::memset(records, 0x5A, sizeof(records));
	size_t count = 8;
	ASSERT_EQ(DeviceIo_EnumDevice_Ex(&context, records, &count), DEVIO_OK);
	ASSERT_EQ(count, 4u);
	// Slot 84 (code 94, fake kind 2) comes before slots 112 and 113, so its path leads even though
	// fake kind 2 was registered last; within a kind the paths keep the enumerator's own order.
	const std::pair<uint32_t, std::string> expected[] = {
		{ kCodeBuiltin, "0001:0009:00" }, { kCodeA, "a-first" }, { kCodeA, "a-second" },
		{ kCodeB, "/dev/b" } };
	for (size_t i = 0; i < 4; ++i) {
		EXPECT_EQ(records[i].devType, expected[i].first) << i;
		EXPECT_STREQ(records[i].path, expected[i].second.c_str()) << i;
		/* The rest of the path field is zero. */
		for (size_t j = expected[i].second.size(); j < sizeof(records[i].path); ++j)
			ASSERT_EQ(records[i].path[j], 0) << i << ":" << j;
	}
	// Each fake enumerator is called once for this single enumeration and receives the caller's
	// context pointer unchanged.
	for (const auto &kind : g_fakeKinds) {
		ASSERT_EQ(kind.enumContexts.size(), 1u);
		EXPECT_EQ(kind.enumContexts[0], &context);
	}
}

TEST_F(Dispatcher, FailingEnumeratorIsSkipped)
{
	// Fake kind 2 returns DEVIO_ENUM_FAIL, so its path is never read, and fake kind 0 fails with a
	// different code; neither failure reaches the caller, and only fake kind 1's path remains.
	g_fakeKinds[2].paths = { "skipped" };
	g_fakeKinds[2].enumResult = DEVIO_ENUM_FAIL;
	g_fakeKinds[0].enumResult = DEVIO_COMMUNICATE_FAIL;
	g_fakeKinds[1].paths = { "kept" };
	DevEnumRecord records[4];
	size_t count = 4;
	ASSERT_EQ(DeviceIo_EnumDevice_Ex(nullptr, records, &count), DEVIO_OK);
	ASSERT_EQ(count, 1u);
	EXPECT_EQ(records[0].devType, kCodeB);
	EXPECT_STREQ(records[0].path, "kept");
}

TEST_F(Dispatcher, TooSmallArrayIsFilledAndTheNeededCountReported)
{
	g_fakeKinds[0].paths = { "p1", "p2" };
	g_fakeKinds[1].paths = { "p3" };

	size_t count = 0;
	ASSERT_EQ(DeviceIo_EnumDevice_Ex(nullptr, nullptr, &count), DEVIO_OK);
	EXPECT_EQ(count, 3u);

	// Three devices against a capacity of 2: the first two records are filled, the third keeps its
	// 0x5A fill, and the count is raised to the 3 needed; a capacity of 0 with a non-null array
	// gives the same answer.
	DevEnumRecord records[3];
	std::memset(records, 0x5A, sizeof(records));
	count = 2;
	ASSERT_EQ(DeviceIo_EnumDevice_Ex(nullptr, records, &count), DEVIO_BUFFER_TOO_SMALL);
	EXPECT_EQ(count, 3u);
	EXPECT_STREQ(records[0].path, "p1");
	EXPECT_STREQ(records[1].path, "p2");
	EXPECT_EQ(static_cast<unsigned char>(records[2].path[0]), 0x5Au) << "written past capacity";

	count = 0;
	ASSERT_EQ(DeviceIo_EnumDevice_Ex(nullptr, records, &count), DEVIO_BUFFER_TOO_SMALL);
	EXPECT_EQ(count, 3u);
}

/* Every enumerator has 128 KiB for its paths: 200 paths of 511 characters
 * (102,400 bytes with their NULs) all arrive. */
TEST_F(Dispatcher, EnumeratorsHave128KiBForTheirPaths)
{
	// Each path is 508 'p' plus a three-digit number from 100 to 299, so 511 characters, or 512
	// bytes with its NUL; 200 of them make 102,400 bytes, and with the closing NUL 102,401, which
	// is under 131,072. The last path ends in "299".
	g_fakeKinds[0].paths.clear();
	for (int i = 0; i < 200; ++i)
		g_fakeKinds[0].paths.push_back(std::string(508, 'p') + std::to_string(100 + i));
	std::vector<DevEnumRecord> records(200);
	size_t count = records.size();
	ASSERT_EQ(DeviceIo_EnumDevice_Ex(nullptr, records.data(), &count), DEVIO_OK);
	ASSERT_EQ(count, 200u);
	EXPECT_EQ(records[199].devType, kCodeA);
	EXPECT_EQ(std::string(records[199].path), std::string(508, 'p') + "299");
}

TEST_F(Dispatcher, PathLengthLimit)
{
	DevEnumRecord records[2];
	size_t count = 2;
	// 511 characters is the longest path a record takes; at 512 the fill fails with
	// DEVIO_DEVNAME_TOO_LONG.
	g_fakeKinds[0].paths = { std::string(511, 'x') };
	ASSERT_EQ(DeviceIo_EnumDevice_Ex(nullptr, records, &count), DEVIO_OK);
	ASSERT_EQ(count, 1u);
	EXPECT_EQ(std::strlen(records[0].path), 511u);

	g_fakeKinds[0].paths = { std::string(512, 'x') };
	count = 2;
	EXPECT_EQ(DeviceIo_EnumDevice_Ex(nullptr, records, &count), DEVIO_DEVNAME_TOO_LONG);
	/* Only counting: the length is not checked. */
	count = 0;
	EXPECT_EQ(DeviceIo_EnumDevice_Ex(nullptr, nullptr, &count), DEVIO_OK);
	EXPECT_EQ(count, 1u);
}

// Each case makes fake kind 1 report a count or a length that disagrees with the bytes it wrote.
// "p1\0p2\0\0" is 7 bytes: a claimed count of 4 meets p1 at 0, p2 at 3 and the empty path at 6,
// and the fourth would start at 7, the end. A forced length of 3 covers only "p1\0", and a length
// of 0 covers nothing. Both the filling call and the count-only call must report the parse
// failure.
TEST_F(Dispatcher, MalformedEnumeratorOutput)
{
	struct Case {
		const char *name;
		std::vector<std::string> paths;
		bool forceCount;
		size_t count;
		bool forceLength;
		size_t length;
	};
	const Case cases[] = {
		/* Two paths and the closing empty one: a fourth starts at the end. */
		{ "more paths than the length holds", { "p1", "p2" }, true, 4, false, 0 },
		{ "second path beyond the length", { "p1", "p2" }, false, 0, true, 3 },
		{ "paths but no length", { "p1" }, false, 0, true, 0 },
	};
	for (const Case &c : cases) {
		cosapi::test::resetFakeKinds();
		g_fakeKinds[1].paths = c.paths;
		g_fakeKinds[1].forceCount = c.forceCount;
		g_fakeKinds[1].count = c.count;
		g_fakeKinds[1].forceLength = c.forceLength;
		g_fakeKinds[1].length = c.length;
		DevEnumRecord records[4];
		size_t count = 4;
		EXPECT_EQ(DeviceIo_EnumDevice_Ex(nullptr, records, &count), DEVIO_DEVNAME_PARSE_FAIL)
			<< c.name;
		count = 0;
		EXPECT_EQ(DeviceIo_EnumDevice_Ex(nullptr, nullptr, &count), DEVIO_DEVNAME_PARSE_FAIL)
			<< c.name;
	}

	/* A whole buffer without a single NUL is never read past its end. */
	cosapi::test::resetFakeKinds();
	g_fakeKinds[0].useRaw = true;
	// 131,072 'x' bytes with no NUL; fakeEnum cuts them to the buffer it was given, while the
	// forced length of 2^30 claims far more than the buffer holds, so only a walk bounded by the
	// buffer can stop.
	g_fakeKinds[0].raw.assign(131072, 'x');
	g_fakeKinds[0].forceCount = true;
	g_fakeKinds[0].count = 1;
	g_fakeKinds[0].forceLength = true;
	g_fakeKinds[0].length = 1u << 30;
	size_t count = 0;
	EXPECT_EQ(DeviceIo_EnumDevice_Ex(nullptr, nullptr, &count), DEVIO_DEVNAME_PARSE_FAIL);
}

/* Puts a quiet enumerator in every built-in slot that has entry points,
 * below the user slots through the registry's test seam and in them as user
 * kinds, and restores the built-in ones when it goes. */
class QuietBuiltins
{
public:
	// Slots without entry points are skipped. Below kFirstUserSlot user kinds are refused, so the
	// registry's seam is used; from kFirstUserSlot on, a user kind of the slot's own code replaces
	// the list in place. Only swaps that succeed are recorded, so the destructor undoes exactly
	// those.
	QuietBuiltins()
	{
		DevRegistry &registry = DevRegistry::instance();
		for (size_t slot = 0; slot < DevRegistry::kBuiltinKinds; ++slot) {
			if (!registry.funcs(slot))
				continue;
			if (slot < DevRegistry::kFirstUserSlot) {
				if (registry.standInBelowUserSlots(slot, &quiet_) == DEVIO_OK)
					low_.push_back(slot);
			} else if (DeviceIo_AddUserDeviceType(registry.code(slot), &quiet_) == DEVIO_OK) {
				shadowed_.push_back(registry.code(slot));
			}
		}
	}
	~QuietBuiltins()
	{
		for (size_t slot : low_)
			EXPECT_EQ(DevRegistry::instance().standInBelowUserSlots(slot, nullptr), DEVIO_OK);
		for (uint32_t code : shadowed_)
			EXPECT_EQ(DeviceIo_DeleteUserDeviceType(code), DEVIO_OK);
	}
	// Copying is disabled so that one object alone undoes the swaps; a copy would restore each
	// slot a second time.
	QuietBuiltins(const QuietBuiltins &) = delete;
	QuietBuiltins &operator=(const QuietBuiltins &) = delete;

	size_t belowUserSlots() const { return low_.size(); }
	size_t inUserSlots() const { return shadowed_.size(); }

private:
	/* Fake kind 2 as left by resetFakeKinds() finds nothing. */
	const DevFuncList quiet_ = { g_fakeFuncLists[2].EnumDevice, nullptr, nullptr, nullptr,
				     nullptr };
	// Slot indexes swapped through the seam.
	std::vector<size_t> low_;
	// Codes registered as user kinds over built-in slots.
	std::vector<uint32_t> shadowed_;
};

TEST_F(Dispatcher, RandomEnumeratorOutputNeverBreaksTheWalk)
{
	/* Quiet stand-ins for every built-in enumerator keep the rounds from
	 * scanning real buses; only the fake kinds 0 and 1 report anything. */
	QuietBuiltins quiet;
	ASSERT_EQ(quiet.belowUserSlots(), DevRegistry::kFirstUserSlot);
	ASSERT_GE(quiet.inUserSlots(), 49u);

	// A fixed seed makes each of the 300 rounds reproduce exactly when an assertion fails.
	std::mt19937 random(20240611);
	for (int round = 0; round < 300; ++round) {
		cosapi::test::resetFakeKinds();
		for (int k = 0; k < 2; ++k) {
			auto &kind = g_fakeKinds[k];
			kind.useRaw = true;
			// Raw output is 0 to 1,399 bytes, each a NUL with a chance of 1 in 4 and otherwise a
			// lowercase letter; in 1 of 8 rounds it is 600 'z' with no NUL, longer than a record's
			// path can hold.
			kind.raw.resize(random() % 1400);
			for (uint8_t &b : kind.raw)
				b = (random() % 4 == 0) ? 0 : static_cast<uint8_t>('a' + random() % 26);
			if (random() % 8 == 0)
				kind.raw.assign(600, 'z');
			kind.forceCount = true;
			// The count, 0 to 11, ignores the bytes; in a third of the rounds the length is random
			// up to 139,999, beyond the 128 KiB buffer, and otherwise it matches the bytes.
			kind.count = random() % 12;
			kind.forceLength = true;
			kind.length = random() % 3 == 0 ? random() % 140000 : kind.raw.size();
		}
		DevEnumRecord records[6];
		// The capacity is 1 to 6 records, and the array itself is passed or withheld at random;
		// any result other than these four fails the round.
		size_t count = 1 + random() % 6;
		const size_t capacity = count;
		DeviceIoRet rc = DeviceIo_EnumDevice_Ex(nullptr, random() % 2 ? records : nullptr, &count);
		ASSERT_TRUE(rc == DEVIO_OK || rc == DEVIO_BUFFER_TOO_SMALL ||
			    rc == DEVIO_DEVNAME_PARSE_FAIL || rc == DEVIO_DEVNAME_TOO_LONG)
			<< std::hex << rc;
		if (rc == DEVIO_OK || rc == DEVIO_BUFFER_TOO_SMALL) {
			for (size_t i = 0; i < count && i < capacity; ++i)
				ASSERT_LT(std::strlen(records[i].path), sizeof(records[i].path));
		}
	}
}

// The handle starts as 0x1 before each failing call, so each check shows that a failure clears it
// to null. Code 14 names no kind, a kind with an all-null list has no Connect, and a Connect
// failure is passed back as it is. On success the handle holds the kind code, the transport
// Connect returned (the record's token) and the kind's entry points.
TEST_F(Dispatcher, ConnectFindsTheKindAndHandsOutAHandle)
{
	_deviceContext ctx{};
	DevHandle *handle = reinterpret_cast<DevHandle *>(0x1);

	EXPECT_EQ(DeviceIo_Connect_Ex(nullptr, &ctx, &handle), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(handle, nullptr);
	DevEnumRecord none = recordOf(14, "x");
	EXPECT_EQ(DeviceIo_Connect_Ex(&none, &ctx, nullptr), DEVIO_ARGUMENTBAD);
	handle = reinterpret_cast<DevHandle *>(0x1);
	EXPECT_EQ(DeviceIo_Connect_Ex(&none, &ctx, &handle), DEVIO_DEVTYPE_INVALID);
	EXPECT_EQ(handle, nullptr);
	/* A kind without a Connect entry. */
	const DevFuncList noConnect{};
	ASSERT_EQ(DeviceIo_AddUserDeviceType(250, &noConnect), DEVIO_OK);
	DevEnumRecord bare = recordOf(250, "x");
	EXPECT_EQ(DeviceIo_Connect_Ex(&bare, &ctx, &handle), DEVIO_DEV_FUNC_INVALID);
	EXPECT_EQ(handle, nullptr);
	ASSERT_EQ(DeviceIo_DeleteUserDeviceType(250), DEVIO_OK);

	g_fakeKinds[0].connectResult = DEVIO_CONNECT_FAIL;
	DevEnumRecord a = recordOf(kCodeA, "the/path");
	handle = reinterpret_cast<DevHandle *>(0x1);
	EXPECT_EQ(DeviceIo_Connect_Ex(&a, &ctx, &handle), DEVIO_CONNECT_FAIL);
	EXPECT_EQ(handle, nullptr);

	g_fakeKinds[0].connectResult = DEVIO_OK;
	ASSERT_EQ(DeviceIo_Connect_Ex(&a, &ctx, &handle), DEVIO_OK);
	ASSERT_NE(handle, nullptr);
	EXPECT_EQ(handle->devType, kCodeA);
	EXPECT_EQ(handle->transportHandle, &g_fakeKinds[0].token);
	EXPECT_EQ(g_fakeKinds[0].connectPath, "the/path");
	EXPECT_EQ(g_fakeKinds[0].lastContext, &ctx);
	ASSERT_NE(handle->funcs, nullptr);
	EXPECT_EQ(handle->funcs->SendCmd, g_fakeFuncLists[0].SendCmd);
	EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, &ctx), DEVIO_OK);
}

TEST_F(Dispatcher, ConnectPassesAFullPathFieldTerminated)
{
	DevEnumRecord record;
	// The 'q' fill reaches the path field's last byte, so the record holds no NUL at all; Connect
	// still gets 511 'q', ending inside the field.
	std::memset(&record, 'q', sizeof(record));
	record.devType = kCodeB;
	DevHandle *handle = nullptr;
	ASSERT_EQ(DeviceIo_Connect_Ex(&record, nullptr, &handle), DEVIO_OK);
	EXPECT_EQ(g_fakeKinds[1].connectPath, std::string(511, 'q'));
	EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_OK);
}

TEST_F(Dispatcher, CallsArePassedThroughUnchanged)
{
	// Every pointer argument reaches the fake as the same address, and the fake's result comes
	// back unchanged, error codes included; a null handle is refused before any entry point runs.
	DevEnumRecord a = recordOf(kCodeA, "p");
	DevHandle *handle = nullptr;
	ASSERT_EQ(DeviceIo_Connect_Ex(&a, nullptr, &handle), DEVIO_OK);

	_deviceContext ctx{};
	const unsigned char request[3] = { 1, 2, 3 };
	unsigned char reply[8];
	size_t replyLength = sizeof(reply);
	g_fakeKinds[0].sendResult = DEVIO_DEV_BUSY;
	EXPECT_EQ(DeviceIo_SendCmd_Ex(handle, &ctx, request, 3, reply, &replyLength), DEVIO_DEV_BUSY);
	EXPECT_EQ(g_fakeKinds[0].lastTransport, &g_fakeKinds[0].token);
	EXPECT_EQ(g_fakeKinds[0].lastContext, &ctx);
	EXPECT_EQ(g_fakeKinds[0].lastRequest, request);
	EXPECT_EQ(g_fakeKinds[0].lastRequestLength, 3u);
	EXPECT_EQ(g_fakeKinds[0].lastReply, reply);
	EXPECT_EQ(g_fakeKinds[0].lastReplyLength, &replyLength);

	g_fakeKinds[0].resetResult = DEVIO_TIMEOUT;
	EXPECT_EQ(DeviceIo_Reset_Ex(handle, &ctx, reply, &replyLength), DEVIO_TIMEOUT);
	EXPECT_EQ(g_fakeKinds[0].resets, 1);
	EXPECT_EQ(g_fakeKinds[0].lastReply, reply);

	EXPECT_EQ(DeviceIo_SendCmd_Ex(nullptr, &ctx, request, 3, reply, &replyLength),
		  DEVIO_ARGUMENTBAD);
	EXPECT_EQ(DeviceIo_Reset_Ex(nullptr, &ctx, reply, &replyLength), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(DeviceIo_DisConnect_Ex(nullptr, &ctx), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, &ctx), DEVIO_OK);
}

TEST_F(Dispatcher, MissingEntryPointsGiveDevFuncInvalid)
{
	// This kind has only Connect and DisConnect, so Send and Reset on its handle give
	// DEV_FUNC_INVALID, and enumeration skips it.
	const DevFuncList openClose = { nullptr, g_fakeFuncLists[0].Connect,
					g_fakeFuncLists[0].DisConnect, nullptr, nullptr };
	ASSERT_EQ(DeviceIo_AddUserDeviceType(kCodeA, &openClose), DEVIO_OK);
	DevEnumRecord a = recordOf(kCodeA, "p");
	DevHandle *handle = nullptr;
	ASSERT_EQ(DeviceIo_Connect_Ex(&a, nullptr, &handle), DEVIO_OK);
	size_t length = 0;
	EXPECT_EQ(DeviceIo_SendCmd_Ex(handle, nullptr, nullptr, 0, nullptr, &length),
		  DEVIO_DEV_FUNC_INVALID);
	EXPECT_EQ(DeviceIo_Reset_Ex(handle, nullptr, nullptr, &length), DEVIO_DEV_FUNC_INVALID);
	/* No enumerator: the kind is skipped. */
	size_t count = 0;
	EXPECT_EQ(DeviceIo_EnumDevice_Ex(nullptr, nullptr, &count), DEVIO_OK);
	EXPECT_EQ(count, 0u);

	/* A handle without entry points is refused by every call. */
	const DevFuncList *funcs = handle->funcs;
	// With the handle's entry points cleared, every call is refused, disconnect included, which
	// leaves the handle open; it is closed once the pointer is put back.
	handle->funcs = nullptr;
	EXPECT_EQ(DeviceIo_SendCmd_Ex(handle, nullptr, nullptr, 0, nullptr, &length),
		  DEVIO_DEV_FUNC_INVALID);
	EXPECT_EQ(DeviceIo_Reset_Ex(handle, nullptr, nullptr, &length), DEVIO_DEV_FUNC_INVALID);
	EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_DEV_FUNC_INVALID);
	handle->funcs = funcs;
	EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_OK);
}

TEST_F(Dispatcher, FailedDisconnectKeepsTheHandleForAnotherTry)
{
	DevEnumRecord b = recordOf(kCodeB, "p");
	DevHandle *handle = nullptr;
	ASSERT_EQ(DeviceIo_Connect_Ex(&b, nullptr, &handle), DEVIO_OK);
	// A failed disconnect returns the fake's error and keeps the handle alive, so devType can
	// still be read and a second disconnect reaches the transport again; the kind counts two
	// disconnects.
	g_fakeKinds[1].disconnectResult = DEVIO_COMMUNICATE_FAIL;
	EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_COMMUNICATE_FAIL);
	EXPECT_EQ(handle->devType, kCodeB);
	EXPECT_EQ(g_fakeKinds[1].lastTransport, &g_fakeKinds[1].token);
	g_fakeKinds[1].disconnectResult = DEVIO_OK;
	EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_OK);
	EXPECT_EQ(g_fakeKinds[1].disconnects, 2);
}

TEST_F(Dispatcher, OpenHandleOutlivesItsKind)
{
	// The handle carries the entry points it was opened with: after code A is deleted and
	// registered again with fake kind 1's list, the send still reaches fake kind 0.
	DevEnumRecord a = recordOf(kCodeA, "p");
	DevHandle *handle = nullptr;
	ASSERT_EQ(DeviceIo_Connect_Ex(&a, nullptr, &handle), DEVIO_OK);
	ASSERT_EQ(DeviceIo_DeleteUserDeviceType(kCodeA), DEVIO_OK);
	ASSERT_EQ(DeviceIo_AddUserDeviceType(kCodeA, &g_fakeFuncLists[1]), DEVIO_OK);
	size_t length = 0;
	EXPECT_EQ(DeviceIo_SendCmd_Ex(handle, nullptr, nullptr, 0, nullptr, &length), DEVIO_OK);
	EXPECT_EQ(g_fakeKinds[0].sends, 1) << "the handle keeps the entry points it was opened with";
	EXPECT_EQ(g_fakeKinds[1].sends, 0);
	EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_OK);
}

} /* namespace */
