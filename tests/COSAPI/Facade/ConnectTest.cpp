/*
 * Tests the library's device enumeration, connect and disconnect entry points against simulated
 * device kinds that SimDeviceKind registers, with a fake core that records calls and object
 * lifetimes in an event log. Each Library test starts by resetting the fake core and pointing the
 * fixed system paths at an empty temporary directory, so the only devices found have paths
 * starting with "sim". Results are checked through return codes, written counts, the paths the
 * simulated transport holds open, and the '+'/'-' construction and destruction events in the log.
 * ScopedCoreRow ties one device type to a Core maker for the length of a test. enumerate(),
 * element() and driverContext() build the inputs the tests pass in.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/Factory/COSFactory.h"
#include "COSAPI/Factory/COSInstance.h"
#include "FakeBundle.h"
#include "SimDeviceKind.h"
#include "support/TempDir.h"

using namespace facade_test;

namespace {

// Return codes the tests compare against; each must equal the value the library returns for that
// condition, or every comparison using it fails.
constexpr COSRet kOK = 0;
constexpr COSRet kArgumentBad = 0x80000002;
constexpr COSRet kCommunicateFail = 0x80000003;
constexpr COSRet kBufferTooSmall = 0x80000008;
constexpr COSRet kConnectFail = 0x8000000A;
constexpr COSRet kNotSupported = 0x8000000C;
constexpr COSRet kDevnameTooLong = 0x80000012;
constexpr COSRet kDevStateInvalid = 0x8000002C;
constexpr COSRet kDevTypeUnsupport = 0x80000037;

/* Device kind 88 has the device types 129 and 130 and no built-in
 * transport; 114 has 188; 122 has none, like the built-in kind 25. */
constexpr uint32_t kKind = 88;
// One of kind 88's two device types (129 and 130); the connect tests use it together with kKind.
constexpr _COSAPI_COSTYPE kType = 129;

bool isSim(const _COSAPI_ENUM_ELEMENT &element)
{
	// Simulated paths all start with "sim", so this separates them from entries the machine itself
	// reports.
	return std::strncmp(element.path, "sim", 3) == 0;
}

std::vector<_COSAPI_ENUM_ELEMENT> enumerate(COSRet *ret = nullptr)
{
	// Two-call pattern: a null array first to learn the count, then an array of exactly that size.
	// On any failure the vector comes back empty and the code goes to *ret if given, so a failing
	// enumeration reads as no devices.
	size_t count = 0;
	COSRet r = COSAPI_EnumDevice(nullptr, nullptr, &count);
	std::vector<_COSAPI_ENUM_ELEMENT> elements(count);
	if (r == kOK)
		r = COSAPI_EnumDevice(nullptr, elements.data(), &count);
	if (ret)
		*ret = r;
	// Keeps only as many entries as the second call reported; a failed call leaves none.
	elements.resize(r == kOK ? count : 0);
	return elements;
}

_COSAPI_ENUM_ELEMENT element(_COSAPI_COSTYPE costype, const char *path)
{
	// Zero-initialising first and copying at most sizeof(path) - 1 bytes keeps the path
	// NUL-terminated even when the input is too long.
	_COSAPI_ENUM_ELEMENT e{};
	e.costype = costype;
	std::strncpy(e.path, path, sizeof(e.path) - 1);
	return e;
}

/* The context the driver passes at connect. */
_cosDeviceContext driverContext()
{
	// Every field set here is non-zero, so a memcmp against this block shows whether the caller's
	// settings reached the device API unchanged rather than a zeroed block.
	_cosDeviceContext ctx{};
	ctx.serial.baudRate = 57600;
	ctx.serial.dataBits = 3;
	ctx.hasTimeout = 1;
	ctx.timeout = 128;
	ctx.extra[15] = 0x5A;
	return ctx;
}

class Library : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Clears whatever an earlier test left in the fake core before the root directory is
		// redirected; root_ keeps the redirection alive until the fixture is destroyed.
		resetFakeCore();
		/* Fixed system paths lead nowhere: only simulated devices exist. */
		root_ = std::make_unique<cosapi::test::ScopedRootDir>(dir_.path());
	}
	// Resets again so the next test starts with a clean fake core even if this one failed midway.
	void TearDown() override { resetFakeCore(); }

	EventLog &log() { return fakeCore().log; }
	/* Every built object was destroyed again. */
	void expectAllDestroyed()
	{
		// For each '+name' event, the count of '-name' must equal the count of '+name'; two
		// "+core" need two "-core". Counting per name catches both leaks and objects destroyed
		// twice.
		for (const std::string &made : log().withPrefix('+'))
			EXPECT_EQ(log().count("-" + made.substr(1)), log().count(made)) << made;
	}

	// Declared before root_, so it is destroyed after it: the redirection ends before the
	// temporary directory goes away.
	cosapi::test::TempDir dir_;
	std::unique_ptr<cosapi::test::ScopedRootDir> root_;
};

TEST_F(Library, EnumerationReportsEachDeviceTypeInOrder)
{
	// The machine's own devices, if any, come first; every index below is offset by this baseline.
	const size_t baseline = enumerate().size();

	SimDeviceKind modules(kKind);
	ASSERT_EQ(modules.registered(), 0u);
	SimDeviceKind untyped(122);
	ASSERT_EQ(untyped.registered(), 0u);
	SimDeviceKind keys(114);
	ASSERT_EQ(keys.registered(), 0u);
	// Kind 88 with two device types and two paths gives 4 entries, kind 122 has no device types so
	// its path adds none, and kind 114 adds one: 5 in all.
	modules.setPaths({ "sim88-a", "sim88-b" });
	untyped.setPaths({ "sim122-a" });
	keys.setPaths({ "sim114-a" });

	size_t count = 0;
	ASSERT_EQ(COSAPI_EnumDevice(nullptr, nullptr, &count), kOK);
	ASSERT_EQ(count, baseline + 5);

	// Two spare entries pre-marked with costype -5 show that the call writes no further than the
	// count it reports: elements[count] must still hold -5.
	std::vector<_COSAPI_ENUM_ELEMENT> elements(count + 2);
	for (auto &e : elements)
		e.costype = -5;
	count = elements.size();
	ASSERT_EQ(COSAPI_EnumDevice(nullptr, elements.data(), &count), kOK);
	ASSERT_EQ(count, baseline + 5);
	/* User kinds come after the built-in ones, each in its own order. */
	const std::vector<std::pair<int, std::string>> expected = {
		{ 129, "sim88-a" }, { 130, "sim88-a" }, { 129, "sim88-b" },
		{ 130, "sim88-b" }, { 188, "sim114-a" },
	};
	// Order is per path, all of the kind's device types in table order, then the next path:
	// sim88-a gives 129 and 130 before sim88-b does.
	for (size_t i = 0; i < expected.size(); ++i) {
		const _COSAPI_ENUM_ELEMENT &e = elements[baseline + i];
		EXPECT_EQ(e.costype, expected[i].first) << i;
		EXPECT_EQ(std::string(e.path), expected[i].second) << i;
	}
	for (size_t i = 0; i < baseline; ++i)
		EXPECT_FALSE(isSim(elements[i]));
	EXPECT_EQ(elements[count].costype, -5);

	/* One short: the needed count and nothing written. */
	for (auto &e : elements)
		e.costype = -5;
	// One entry short: the call refuses, writes back the needed count and leaves every entry at
	// -5, so nothing is written partially.
	count = baseline + 4;
	EXPECT_EQ(COSAPI_EnumDevice(nullptr, elements.data(), &count), kBufferTooSmall);
	EXPECT_EQ(count, baseline + 5);
	for (const auto &e : elements)
		EXPECT_EQ(e.costype, -5);

	/* Exactly the room needed. */
	count = baseline + 5;
	EXPECT_EQ(COSAPI_EnumDevice(nullptr, elements.data(), &count), kOK);
	EXPECT_EQ(count, baseline + 5);
	EXPECT_EQ(elements[baseline + 4].costype, 188);

	// A null count pointer is refused even when an array is given.
	EXPECT_EQ(COSAPI_EnumDevice(nullptr, elements.data(), nullptr), kArgumentBad);
}

TEST_F(Library, OneDeviceWithTwoTypesAndRoomForOne)
{
	const size_t baseline = enumerate().size();
	SimDeviceKind modules(kKind);
	modules.setPaths({ "sim88-a" });
	// One path with two device types needs two entries, so room for baseline + 1 is one short: the
	// size check counts entries, not devices.
	std::vector<_COSAPI_ENUM_ELEMENT> elements(baseline + 1);
	size_t count = elements.size();
	EXPECT_EQ(COSAPI_EnumDevice(nullptr, elements.data(), &count), kBufferTooSmall);
	EXPECT_EQ(count, baseline + 2);
}

TEST_F(Library, EnumerationWithoutDevices)
{
	// Only meaningful when the machine reports nothing, since the expected count is zero.
	if (!enumerate().empty())
		GTEST_SKIP() << "this machine has devices of its own";
	SimDeviceKind modules(kKind);
	// 77 proves the call writes the count back as 0 rather than leaving it; the second call shows
	// a non-null array with room to spare also succeeds with 0.
	size_t count = 77;
	EXPECT_EQ(COSAPI_EnumDevice(nullptr, nullptr, &count), kOK);
	EXPECT_EQ(count, 0u);
	_COSAPI_ENUM_ELEMENT one;
	count = 1;
	EXPECT_EQ(COSAPI_EnumDevice(nullptr, &one, &count), kOK);
	EXPECT_EQ(count, 0u);
}

/* Room for 256 devices: the 257th fails the call, the count unwritten. */
TEST_F(Library, EnumerationOfAtMost256Devices)
{
	// 256 paths times two device types gives 512 entries, which succeeds; a 257th path fails even
	// the null-array count query, and count keeps its 5.
	const size_t baseline = enumerate().size();
	if (baseline > 0)
		GTEST_SKIP() << "this machine has devices of its own";
	SimDeviceKind modules(kKind);
	std::vector<std::string> paths;
	for (int i = 0; i < 256; ++i)
		paths.push_back("sim88-" + std::to_string(i));
	modules.setPaths(paths);
	size_t count = 0;
	EXPECT_EQ(COSAPI_EnumDevice(nullptr, nullptr, &count), kOK);
	EXPECT_EQ(count, 512u);

	paths.push_back("sim88-256");
	modules.setPaths(paths);
	count = 5;
	EXPECT_EQ(COSAPI_EnumDevice(nullptr, nullptr, &count), kBufferTooSmall);
	EXPECT_EQ(count, 5u);
}

TEST_F(Library, EnumerationFailureOfTheIOLayer)
{
	SimDeviceKind modules(kKind);
	// A path of 6 + 508 = 514 characters makes the I/O layer fail; the library passes that failure
	// on and leaves the count unwritten.
	modules.setPaths({ "sim88-" + std::string(508, 'x') });
	size_t count = 5;
	EXPECT_EQ(COSAPI_EnumDevice(nullptr, nullptr, &count), kDevnameTooLong);
	EXPECT_EQ(count, 5u);
}

TEST_F(Library, ConnectAndDisconnect)
{
	SimDeviceKind modules(kKind);
	ScopedCoreRow row(kType);
	const _COSAPI_ENUM_ELEMENT e = element(kType, "sim88-a");
	_cosDeviceContext caller = driverContext();

	_COSAPIContext *context = nullptr;
	// A successful connect fills the context with the device type, a device handle of kind 88, and
	// an instance whose device API is the fake core's device.
	ASSERT_EQ(COSAPI_Connect(&e, &caller, &context), kOK);
	ASSERT_NE(context, nullptr);
	EXPECT_EQ(context->costype, kType);
	ASSERT_NE(context->deviceHandle, nullptr);
	EXPECT_EQ(context->deviceHandle->devType, kKind);
	ASSERT_NE(context->instance, nullptr);
	EXPECT_EQ(context->instance->devAPI(), static_cast<DevAPI *>(fakeCore().dev));
	EXPECT_EQ(modules.openPaths(), std::multiset<std::string>{ "sim88-a" });

	/* The I/O layer saw the caller's settings. */
	const _deviceContext &io = modules.lastConnectContext();
	// The transport got a non-null context carrying each non-zero field of driverContext().
	EXPECT_FALSE(modules.lastConnectContextNull());
	EXPECT_EQ(io.serial.baudRate, 57600u);
	EXPECT_EQ(io.serial.dataBits, 3);
	EXPECT_EQ(io.hasTimeout, 1);
	EXPECT_EQ(io.timeout, 128u);
	EXPECT_EQ(io.extra[15], 0x5A);

	/* initdevice ran once, after the bundle, with the path and 512. */
	FakeDevAPI *dev = fakeCore().dev;
	ASSERT_EQ(dev->rec.calls.size(), 1u);
	const Call &init = dev->rec.calls[0];
	EXPECT_EQ(init.op, "initdevice");
	EXPECT_EQ(init.handle, context->deviceHandle);
	EXPECT_EQ(init.args[1], 512u);
	EXPECT_EQ(dev->initPath, "sim88-a");
	EXPECT_FALSE(dev->initContextNull);
	// Byte-for-byte equal to the caller's block, so no field was dropped or reordered on the way.
	EXPECT_EQ(std::memcmp(&dev->initContext, &caller, sizeof(caller)), 0);
	EXPECT_EQ(log().events().back(), "initdevice");

	// Cleared so the disconnect events start at index 0.
	log().clear();
	ASSERT_EQ(COSAPI_DisConnect(context, &caller), kOK);
	EXPECT_TRUE(modules.openPaths().empty());
	EXPECT_EQ(modules.disconnects(), 1u);
	// uninitdevice runs before any object is destroyed, "-dev" follows it directly, and "-adapter"
	// is the last event, out of 14 destructions in all.
	ASSERT_GE(log().events().size(), 3u);
	EXPECT_EQ(log().events()[0], "uninitdevice");
	EXPECT_EQ(log().events()[1], "-dev");
	EXPECT_EQ(log().events().back(), "-adapter");
	EXPECT_EQ(log().withPrefix('-').size(), 14u);
	/* uninitdevice got a copy of the caller's settings. */
	ASSERT_FALSE(fakeCore().uninitContextNull);
	EXPECT_EQ(std::memcmp(&fakeCore().uninitContext, &caller, sizeof(caller)), 0);
}

TEST_F(Library, ConnectWithoutContextUsesZeros)
{
	SimDeviceKind modules(kKind);
	ScopedCoreRow row(kType);
	const _COSAPI_ENUM_ELEMENT e = element(kType, "sim88-a");
	_COSAPIContext *context = nullptr;
	ASSERT_EQ(COSAPI_Connect(&e, nullptr, &context), kOK);
	const _cosDeviceContext zero{};
	EXPECT_EQ(std::memcmp(&fakeCore().dev->initContext, &zero, sizeof(zero)), 0);
	EXPECT_FALSE(modules.lastConnectContextNull());
	EXPECT_EQ(modules.lastConnectContext().timeout, 0u);
	EXPECT_EQ(COSAPI_DisConnect(context, nullptr), kOK);
	EXPECT_TRUE(modules.openPaths().empty());
	ASSERT_FALSE(fakeCore().uninitContextNull);
	EXPECT_EQ(std::memcmp(&fakeCore().uninitContext, &zero, sizeof(zero)), 0);
}

/* Any failure after the device opened closes it and frees the bundle;
 * the connection pointer is not written. */
TEST_F(Library, FailedConnectLeavesNothingBehind)
{
	// Kind 114's sim114-a path is needed for the third case below; kind 88 serves the first two.
	SimDeviceKind modules(kKind);
	/* Kind 114's only device type, 188, with its Core masked by a maker
	 * that builds none. */
	SimDeviceKind keys(114);
	ScopedCoreRow row(kType);
	ScopedCoreRow noCore(188, [](_COSAPI_COSTYPE, const CoreArgs &) -> CommonCore * {
		return nullptr;
	});
	// offered is a bit set indexed by kDev and kFP; ~0u offers everything and ~(1u << kDev) clears
	// only the device API bit.
	const struct {
		const char *what;
		SimDeviceKind *kind;
		const char *path;
		_COSAPI_COSTYPE costype;
		unsigned offered;
		COSRet initResult;
		COSRet expected;
	} cases[] = {
		{ "initdevice fails", &modules, "sim88-a", kType, ~0u, kDevStateInvalid,
		  kDevStateInvalid },
		{ "no device API", &modules, "sim88-a", kType, ~(1u << kDev), kOK, kNotSupported },
		{ "device type without a Core", &keys, "sim114-a", 188, ~0u, kOK, kNotSupported },
	};
	// Each case resets the fake core so one case's events do not count against the next.
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		resetFakeCore();
		fakeCore().offered = c.offered;
		fakeCore().initResult = c.initResult;
		const size_t connects = c.kind->connects();
		const _COSAPI_ENUM_ELEMENT e = element(c.costype, c.path);
		// Sentinel pointer that is compared but never dereferenced; if it is still 0x10 after the
		// call, the connection pointer was not written.
		_COSAPIContext *const untouched = reinterpret_cast<_COSAPIContext *>(0x10);
		_COSAPIContext *context = untouched;
		EXPECT_EQ(COSAPI_Connect(&e, nullptr, &context), c.expected);
		EXPECT_EQ(context, untouched);
		// The transport's connect count rises by one, so the device really was opened before the
		// failure; the empty open set shows it was closed again.
		EXPECT_EQ(c.kind->connects(), connects + 1);
		EXPECT_TRUE(c.kind->openPaths().empty());
		expectAllDestroyed();
	}
}

TEST_F(Library, ConnectRefusals)
{
	SimDeviceKind modules(kKind);
	ScopedCoreRow row(kType);
	_COSAPIContext *context = nullptr;
	const _COSAPI_ENUM_ELEMENT good = element(kType, "sim88-a");
	// A null element or a null out-pointer is refused before anything else.
	EXPECT_EQ(COSAPI_Connect(nullptr, nullptr, &context), kArgumentBad);
	EXPECT_EQ(COSAPI_Connect(&good, nullptr, nullptr), kArgumentBad);

	/* A device type the tables do not know: nothing is opened. */
	for (int costype : { 2, 228, -3 }) {
		const _COSAPI_ENUM_ELEMENT e = element(costype, "sim88-a");
		EXPECT_EQ(COSAPI_Connect(&e, nullptr, &context), kDevTypeUnsupport) << costype;
	}
	EXPECT_EQ(modules.connects(), 0u);

	/* The transport's refusal, in the library's terms; nothing built. */
	modules.failConnectWith(0x80000008);
	EXPECT_EQ(COSAPI_Connect(&good, nullptr, &context), kConnectFail);
	EXPECT_EQ(log().count("+core"), 0u);
	EXPECT_EQ(context, nullptr);
}

TEST_F(Library, DeviceClassWithOnlyTheRequiredOperations)
{
	SimDeviceKind modules(kKind);
	ScopedCoreRow row(kType);
	// A device class implementing only the required operations can still connect and disconnect,
	// opening and then closing exactly one path.
	fakeCore().minimalDev = true;
	const _COSAPI_ENUM_ELEMENT e = element(kType, "sim88-b");
	_COSAPIContext *context = nullptr;
	ASSERT_EQ(COSAPI_Connect(&e, nullptr, &context), kOK);
	EXPECT_EQ(modules.openPaths().size(), 1u);
	EXPECT_EQ(COSAPI_DisConnect(context, nullptr), kOK);
	EXPECT_TRUE(modules.openPaths().empty());
}

TEST_F(Library, DisconnectFreesEvenWhenUninitFails)
{
	SimDeviceKind modules(kKind);
	ScopedCoreRow row(kType);
	const _COSAPI_ENUM_ELEMENT e = element(kType, "sim88-a");

	/* The device API closed the device, then failed. */
	fakeCore().uninit = Uninit::CloseThenFail;
	fakeCore().uninitResult = kCommunicateFail;
	_COSAPIContext *context = nullptr;
	ASSERT_EQ(COSAPI_Connect(&e, nullptr, &context), kOK);
	EXPECT_EQ(COSAPI_DisConnect(context, nullptr), kCommunicateFail);
	EXPECT_TRUE(modules.openPaths().empty());
	expectAllDestroyed();

	/* The device API failed first: the connection is gone, the device
	 * stays open in the I/O layer. */
	resetFakeCore();
	fakeCore().uninit = Uninit::FailKeepOpen;
	fakeCore().uninitResult = kCommunicateFail;
	ASSERT_EQ(COSAPI_Connect(&e, nullptr, &context), kOK);
	// The handle is saved before disconnect because the context is freed by it; it is needed
	// afterwards to close the still-open device directly.
	DevHandle *handle = context->deviceHandle;
	EXPECT_EQ(COSAPI_DisConnect(context, nullptr), kCommunicateFail);
	expectAllDestroyed();
	EXPECT_EQ(modules.openPaths().size(), 1u);
	EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), 0u);
	EXPECT_TRUE(modules.openPaths().empty());

	/* The interface's own close fails in the transport. */
	resetFakeCore();
	ASSERT_EQ(COSAPI_Connect(&e, nullptr, &context), kOK);
	handle = context->deviceHandle;
	// The transport's own close fails; its code reaches the caller as kCommunicateFail, objects
	// are still destroyed, and the failure is switched off with 0 before the direct close.
	modules.failDisconnectWith(0x80000003);
	EXPECT_EQ(COSAPI_DisConnect(context, nullptr), kCommunicateFail);
	expectAllDestroyed();
	modules.failDisconnectWith(0);
	EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), 0u);
	EXPECT_TRUE(modules.openPaths().empty());
}

TEST_F(Library, DisconnectWithoutDeviceAPI)
{
	ScopedCoreRow row(kType);
	// Only the kFP bit is offered, so the context built below has no device API and disconnect
	// returns kNotSupported while still freeing everything.
	fakeCore().offered = 1u << kFP;
	_COSAPIContext *context = nullptr;
	ASSERT_EQ(COSAPI_Inner_InitContext(&context, nullptr, kType), kOK);
	ASSERT_NE(context, nullptr);
	EXPECT_EQ(context->costype, kType);
	EXPECT_EQ(COSAPI_DisConnect(context, nullptr), kNotSupported);
	expectAllDestroyed();
	// A null context is refused.
	EXPECT_EQ(COSAPI_DisConnect(nullptr, nullptr), kArgumentBad);
}

TEST_F(Library, ContextRecords)
{
	EXPECT_EQ(COSAPI_Inner_InitContext(nullptr, nullptr, kType), kArgumentBad);
	_COSAPIContext *context = reinterpret_cast<_COSAPIContext *>(0x10);
	// Unlike a failed connect, a failed context init writes null over the out-pointer; freeing a
	// null context succeeds.
	EXPECT_EQ(COSAPI_Inner_InitContext(&context, nullptr, 2), kNotSupported);
	EXPECT_EQ(context, nullptr);
	EXPECT_EQ(COSAPI_Inner_FreeContext(nullptr), kOK);

	/* The interface's own close hands the I/O layer's refusal on. */
	struct Bare : DevAPI {
		// Bare overrides only these two operations, so the uninitdevice called below is the one
		// DevAPI itself supplies.
		COSRet getSupportedDevInfo(uint32_t *) override { return kOK; }
		COSRet getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *) override
		{
			return kOK;
		}
	} bare;
	EXPECT_EQ(bare.uninitdevice(nullptr, nullptr), kArgumentBad);
}

TEST_F(Library, LibraryConfigureWord)
{
	// The word is stored in g_COSAPI_LibConfigure as given; the test ends with it at 0, so later
	// tests in the same process see zero.
	EXPECT_EQ(COSAPI_SetLibraryConfigure(0x1234), kOK);
	EXPECT_EQ(g_COSAPI_LibConfigure, 0x1234);
	EXPECT_EQ(COSAPI_SetLibraryConfigure(0), kOK);
	EXPECT_EQ(g_COSAPI_LibConfigure, 0);
}

} /* namespace */
