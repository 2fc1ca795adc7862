/*
 * Checks the behaviour that the COSAPI interface base classes give when no subclass overrides it,
 * and the static fingerprint-record helpers on FPAPI. BareDev overrides only two methods of
 * DevAPI, so every other call reaches DevAPI's own body. The tests expect every such call to
 * return not-supported, apart from initdevice. The other interface classes are built directly and
 * checked the same way. Each default test stores its calls as lambdas in a vector, and one loop
 * runs them all. The Records fixture owns the data records that the comparison and findDiff tests
 * build, and frees them when the fixture is destroyed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/API/AuthAPI.h"
#include "COSAPI/API/DevAPI.h"
#include "COSAPI/API/DiskAPI.h"
#include "COSAPI/API/FPAPI.h"
#include "COSAPI/API/NRTBAPI.h"
#include "COSAPI/API/PrinterAPI.h"
#include "COSAPI/API/TaxAPI.h"
#include "COSAPI/API/TestAPI.h"

namespace {

// These are the return codes the tests expect from the library. kOK is the only success value
// compared against here.
constexpr COSRet kOK = 0;
constexpr COSRet kArgumentBad = 0x80000002;
constexpr COSRet kBufferTooSmall = 0x80000008;
constexpr COSRet kNotSupported = 0x8000000C;
constexpr COSRet kDifferent = 0x8000001E;

// This is a minimal DevAPI subclass that can be instantiated. Both overrides just return kOK, and
// every other member keeps the base class behaviour that the test examines.
class BareDev : public DevAPI
{
public:
	COSRet getSupportedDevInfo(uint32_t *) override { return kOK; }
	COSRet getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *) override { return kOK; }
};

TEST(InterfaceDefaults, DeviceAPI)
{
	// The handle is just the object's own address. None of the expectations depend on what it
	// points to.
	BareDev d;
	unsigned char b[4] = {};
	size_t n = 4;
	void *h = &d;
	// initdevice is the one default here that is expected to succeed rather than report
	// not-supported.
	EXPECT_EQ(d.initdevice(h, nullptr, b, 4), kOK);
	// Each call gets real buffers and plausible lengths, so the expected not-supported result does
	// not depend on how a default treats null buffers.
	const std::vector<std::function<COSRet()>> calls = {
		[&] { return d.formatDevice(h, nullptr, 1, b, 4); },
		[&] { return d.signWithSM2(h, nullptr, b, 4, b, &n); },
		[&] { return d.clearCOS(h, nullptr); },
		[&] { return d.downloadCOS(h, nullptr, b, n, nullptr, nullptr); },
		[&] { return d.updateCOS(h, nullptr, b, n, nullptr, nullptr, 1); },
		[&] { return d.toLoader(h, nullptr, 0ul, 0ul, 1); },
		[&] { return d.getChallenge(h, nullptr, b, &n); },
		[&] { return d.externalAuth(h, nullptr, 1ul); },
		[&] { return d.writeISO(h, nullptr, 0ul, b, n); },
		[&] { return d.readISO(h, nullptr, 0ul, b, &n); },
		[&] { return d.writeSN(h, nullptr, b, n); },
		[&] { return d.switchSerialParameter(h, nullptr, 115200, 0, 3, 0, 0); },
		[&] { return d.setCommCryptKey(h, nullptr, b, 4); },
		[&] { return d.importCommCryptKey(h, nullptr, b, 4); },
		[&] { return d.sendCommand(h, nullptr, b, n, b, &n); },
		[&] { return d.sendCommandEx(h, nullptr, COSAPI_CMDSET_RAW, b, n, b, &n); },
		[&] { return d.shuffle(h, nullptr); },
		[&] { return d.setUSBSelectiveSuspend(h, nullptr, 800); },
		[&] { return d.setBaseAddress(h, nullptr, 0x8000); },
		[&] { return d.controlLED(h, nullptr, 0, 0); },
	};
	// The index in the failure message is the lambda's position in the list. For example,
	// "operation 3" is downloadCOS.
	for (size_t i = 0; i < calls.size(); ++i)
		EXPECT_EQ(calls[i](), kNotSupported) << "operation " << i;
}

TEST(InterfaceDefaults, FingerprintAPI)
{
	// FPAPI is built directly, and every operation listed below is expected to fall back to
	// not-supported.
	FPAPI f;
	void *h = &f;
	_COSAPI_FPRecord r{};
	_COSAPI_VerifyFPResult v{};
	_COSAPI_EnrollFPMessage e{};
	_COSAPI_VerifyFPMessage m{};
	_COSAPI_FPSensorParam p{};
	// blob stays null throughout, and enroll_commit and identify_confirm receive it as it is.
	_COSAPI_DATA_BLOB *blob = nullptr;
	unsigned char b[4] = {};
	char name[8] = {};
	size_t n = 4;
	uint64_t s = 0;
	unsigned char state = 0;
	// verifyFP is called through both of its overloads: the message struct and a uint16_t.
	const std::vector<std::function<COSRet()>> calls = {
		[&] { return f.enrollFP(h, nullptr, &e); },
		[&] { return f.getEnrollFPState(h, nullptr, nullptr, &r); },
		[&] { return f.verifyFP(h, nullptr, &m); },
		[&] { return f.verifyFP(h, nullptr, uint16_t(3)); },
		[&] { return f.getVerifyFPState(h, nullptr, nullptr, &v, &n); },
		[&] { return f.abortFP(h, nullptr); },
		[&] { return f.calibrateFP(h, nullptr); },
		[&] { return f.getFPList(h, nullptr, &r, &n); },
		[&] { return f.getFPListBios(h, nullptr, &r, &n); },
		[&] { return f.deleteFP(h, nullptr, &r, 1); },
		[&] { return f.getEnrollFPData(h, nullptr, b, &n); },
		[&] { return f.getEnrollFPModule(h, nullptr, b, &n); },
		[&] { return f.importFPData(h, nullptr, b, 4); },
		[&] { return f.importFPModule(h, nullptr, b, 4); },
		[&] { return f.enrollImage(h, nullptr); },
		[&] { return f.getSensorImage(h, nullptr, 0, b, &n); },
		[&] { return f.writeFPName(h, nullptr, &r, "thumb"); },
		[&] { return f.readFPName(h, nullptr, &r, name, &n); },
		[&] { return f.getFPVerifyState(h, nullptr, &r, &state); },
		[&] { return f.setFPSensorParam(h, nullptr, &p); },
		[&] { return f.getFPSensorParam(h, nullptr, &p); },
		[&] { return f.get_cert_sizes(h, nullptr, &s, &s, &s); },
		[&] { return f.connect_secure(h, nullptr, nullptr, nullptr); },
		[&] { return f.reconnect_secure(h, nullptr, nullptr, nullptr); },
		[&] { return f.enroll_begin(h, nullptr, &blob); },
		[&] { return f.enroll_commit(h, nullptr, blob); },
		[&] { return f.enroll_discard(h, nullptr); },
		[&] { return f.identify_confirm(h, nullptr, blob, &blob, &blob); },
		[&] { return f.get_secure_fp_list(h, nullptr, COSAPI_SDCP_FINGER_BOTH, &r, &n); },
		[&] { return f.set_cert_protect(h, nullptr, true); },
	};
	for (size_t i = 0; i < calls.size(); ++i)
		EXPECT_EQ(calls[i](), kNotSupported) << "operation " << i;
}

TEST(InterfaceDefaults, OtherInterfaces)
{
	// Six interface bases are built directly. Each call passes its own object as the handle, with
	// a null context.
	AuthAPI a;
	DiskAPI d;
	TestAPI t;
	TaxAPI x;
	PrinterAPI p;
	NRTBAPI s;
	unsigned char b[8] = {};
	char text[8] = {};
	size_t n = 8;
	uint64_t u = 0;
	uint32_t w = 0;
	unsigned char c = 0;
	_COSAPI_LunInfo lun{};
	const std::vector<std::function<COSRet()>> calls = {
		[&] { return a.initPIN(&a, nullptr, 1, b, 4); },
		[&] { return a.verifyPIN(&a, nullptr, 1, b, 4); },
		[&] { return a.changePIN(&a, nullptr, 1, b, 4, b, 4); },
		[&] { return a.reloadPIN(&a, nullptr, 1, b, 4, 2, b, 4); },
		[&] { return a.getRetryCount(&a, nullptr, 1, &u); },
		[&] { return a.getPINInitState(&a, nullptr, 1, &c); },
		[&] { return a.clearPINState(&a, nullptr, 1); },
		[&] { return a.getPINVerifyState(&a, nullptr, 1, &c); },
		[&] { return d.readBlockData(&d, nullptr, 0, b, 8); },
		[&] { return d.writeBlockData(&d, nullptr, 0, b, 8); },
		[&] { return d.getSectorSize(&d, nullptr, &u); },
		[&] { return d.lockDisk(&d, nullptr, 0); },
		[&] { return d.unlockDisk(&d, nullptr, 0); },
		[&] { return d.getPartitionInfo(&d, nullptr, &lun, &n); },
		[&] { return d.setPartitionInfo(&d, nullptr, &lun, 1); },
		[&] { return d.getLockStatus(&d, nullptr, 0, &c); },
		[&] { return t.testSM4(&t, nullptr, 0); },
		[&] { return t.testSM2(&t, nullptr, b, &n); },
		[&] { return t.checkDeviceValid(&t, nullptr); },
		[&] { return t.writeIndexFile(&t, nullptr, 0, 1, b); },
		[&] { return t.getQuantumKeyUsage(&t, nullptr, 0, &w); },
		[&] { return x.getChallenge(&x, nullptr, b, 8); },
		[&] { return x.initKey(&x, nullptr, b, 8); },
		[&] { return x.importManagePubKey(&x, nullptr, b, 8); },
		[&] { return x.readProtectPubKey(&x, nullptr, b, &n); },
		[&] { return x.exportKeys(&x, nullptr, 0, b, &n); },
		[&] { return x.internalAuth(&x, nullptr, b, 8, b, &n); },
		[&] { return x.openDiskOnline(&x, nullptr, b, 8, b, &n); },
		[&] { return x.openDiskOffline(&x, nullptr, b, 8, b, &n); },
		[&] { return x.externalAuth(&x, nullptr, 0, b, 8, b, 8); },
		[&] { return x.getAuthState(&x, nullptr, 0, &w); },
		[&] { return x.clearAuthState(&x, nullptr); },
		[&] { return x.setWorkMode(&x, nullptr, 1); },
		[&] { return x.getWorkMode(&x, nullptr, &c); },
		[&] { return p.setPrinterConfig(&p, nullptr, "{}"); },
		[&] { return p.getPrinterConfig(&p, nullptr, text, sizeof(text)); },
		[&] { return s.getKeyID(&s, nullptr, 0, b, &w); },
		[&] { return s.keyLoaded(&s, nullptr, 0, &c); },
		[&] { return s.genKeyPair(&s, nullptr, 0, 0, 0); },
		[&] { return s.exportPubKey(&s, nullptr, 0, b, &w); },
		[&] { return s.importMainKey(&s, nullptr, b, b, 8, 0, 0); },
		[&] { return s.importWorkKey(&s, nullptr, b, b, 8, 0, 0, 0, 0); },
		[&] { return s.encryptWithWorkKey(&s, nullptr, b, 8, b, b, &w); },
		[&] { return s.decryptWithWorkKey(&s, nullptr, b, 8, b, b, &w); },
		[&] { return s.destroySEKey(&s, nullptr); },
		[&] { return s.whoAmI(&s, nullptr, b, &w); },
		[&] { return s.getFlashID(&s, nullptr, b, &w); },
		[&] { return s.writeCert(&s, nullptr, 0, b, 8); },
		[&] { return s.deleteCert(&s, nullptr, 0); },
		[&] { return s.readCert(&s, nullptr, 0, b, &w); },
		[&] { return s.getFreeSpaceSize(&s, nullptr, &w); },
		[&] { return s.deleteAllCerts(&s, nullptr); },
	};
	// The same loop is used, so a failing call is identified by its position in this combined list
	// of six interfaces.
	for (size_t i = 0; i < calls.size(); ++i)
		EXPECT_EQ(calls[i](), kNotSupported) << "operation " << i;
}

// Builds a record through COSAPI_InitFPRecord_Index and returns it by value. The tests later read
// its index field, and compare index records to each other and to data records.
_COSAPI_FPRecord indexRecord(uint64_t index)
{
	_COSAPI_FPRecord r{};
	COSAPI_InitFPRecord_Index(&r, index);
	return r;
}

/* Data records in a fixed array, freed with the fixture. */
class Records : public ::testing::Test
{
protected:
	// Frees every data record that data() created. This runs after the test body, so the pointers
	// data() handed out stay usable for the whole test.
	~Records() override
	{
		for (auto &r : owned_)
			COSAPI_FreeFPRecord(&r);
	}
	// Appends a data record built from the given bytes and returns a pointer into owned_. That
	// pointer stays valid only while owned_ does not reallocate, which is why SetUp reserves room
	// first.
	_COSAPI_FPRecord *data(std::vector<unsigned char> bytes)
	{
		owned_.emplace_back();
		COSAPI_InitFPRecord_Data(&owned_.back(), bytes.data(), bytes.size());
		return &owned_.back();
	}
	// Holds the data records this fixture owns. Each is passed to COSAPI_FreeFPRecord exactly
	// once, by the destructor.
	std::vector<_COSAPI_FPRecord> owned_;

	// Reserving 16 slots keeps earlier pointers from data() stable for up to 16 records per test.
	// Each test here uses four.
	void SetUp() override { owned_.reserve(16); }
};

// Index records compare by index, and data records compare by length and bytes. Mixed kinds, two
// value-initialised records, or a null on either side give argument-bad rather than a comparison
// result.
TEST_F(Records, IdenticalAndEqual)
{
	_COSAPI_FPRecord one = indexRecord(1), alsoOne = indexRecord(1), two = indexRecord(2);
	_COSAPI_FPRecord *ab = data({ 0xA, 0xB }), *ab2 = data({ 0xA, 0xB }),
			 *ac = data({ 0xA, 0xC }), *abc = data({ 0xA, 0xB, 0xC });
	_COSAPI_FPRecord empty{}, emptyToo{};

	EXPECT_EQ(FPAPI::isFPRecordsIdentical(&one, &alsoOne), kOK);
	EXPECT_EQ(FPAPI::isFPRecordsIdentical(&one, &two), kDifferent);
	EXPECT_EQ(FPAPI::isFPRecordsIdentical(ab, ab2), kOK);
	EXPECT_EQ(FPAPI::isFPRecordsIdentical(ab, ac), kDifferent);
	// A shared prefix is not enough. {A,B} against {A,B,C} differs because the lengths differ.
	EXPECT_EQ(FPAPI::isFPRecordsIdentical(ab, abc), kDifferent);
	EXPECT_EQ(FPAPI::isFPRecordsIdentical(&one, ab), kArgumentBad);
	// Two zeroed records are rejected instead of being treated as equal.
	EXPECT_EQ(FPAPI::isFPRecordsIdentical(&empty, &emptyToo), kArgumentBad);
	EXPECT_EQ(FPAPI::isFPRecordsIdentical(nullptr, &one), kArgumentBad);
	EXPECT_EQ(FPAPI::isFPRecordsIdentical(&one, nullptr), kArgumentBad);

	/* The interface's own comparison ignores handle and context. */
	FPAPI f;
	// The member comparison gives the same results as the static one, whether the handle and
	// context are null or the object itself.
	EXPECT_EQ(f.isFPRecordsEqual(nullptr, nullptr, ab, ab2), kOK);
	EXPECT_EQ(f.isFPRecordsEqual(&f, &f, ab, ac), kDifferent);
	EXPECT_EQ(f.isFPRecordsEqual(nullptr, nullptr, &one, ab), kArgumentBad);
}

// Collects the index field of the first count records, so that an output array can be checked
// against a list in one expectation.
std::vector<uint64_t> indexesOf(const _COSAPI_FPRecord *records, size_t count)
{
	std::vector<uint64_t> out;
	for (size_t i = 0; i < count; ++i)
		out.push_back(records[i].index);
	return out;
}

// findDiff yields the records of the first array that have no match in the second. With a={1,2,3}
// and b={2}, the result is {1,3} and the count is 2.
TEST_F(Records, FindDiff)
{
	const _COSAPI_FPRecord a[] = { indexRecord(1), indexRecord(2), indexRecord(3) };
	const _COSAPI_FPRecord b[] = { indexRecord(2) };
	_COSAPI_FPRecord out[3]{};

	size_t count = 1;
	// With room for only one record, the call reports buffer-too-small and sets count to the 2
	// records needed. It still writes the first result, and leaves out[1] zeroed.
	EXPECT_EQ(FPAPI::findDiff(a, 3, b, 1, out, &count), kBufferTooSmall);
	EXPECT_EQ(count, 2u);
	EXPECT_EQ(indexesOf(out, 1), (std::vector<uint64_t>{ 1 }));
	EXPECT_EQ(out[1].kind, 0);

	count = 2;
	EXPECT_EQ(FPAPI::findDiff(a, 3, b, 1, out, &count), kOK);
	EXPECT_EQ(count, 2u);
	EXPECT_EQ(indexesOf(out, 2), (std::vector<uint64_t>{ 1, 3 }));

	count = 0;
	// A null output with count 0 acts as a size query. It returns kOK and the needed count, 2.
	EXPECT_EQ(FPAPI::findDiff(a, 3, b, 1, nullptr, &count), kOK);
	EXPECT_EQ(count, 2u);

	count = 3;
	// A null second array with length 0 counts as empty, so all three records of a come back in
	// order.
	EXPECT_EQ(FPAPI::findDiff(a, 3, nullptr, 0, out, &count), kOK);
	EXPECT_EQ(indexesOf(out, 3), (std::vector<uint64_t>{ 1, 2, 3 }));

	count = 3;
	EXPECT_EQ(FPAPI::findDiff(a, 0, b, 1, out, &count), kOK);
	EXPECT_EQ(count, 0u);

	// These are rejected: a null count pointer, a null first array even with length 0, and a null
	// second array with a nonzero length.
	EXPECT_EQ(FPAPI::findDiff(a, 3, b, 1, out, nullptr), kArgumentBad);
	EXPECT_EQ(FPAPI::findDiff(nullptr, 0, b, 1, out, &count), kArgumentBad);
	EXPECT_EQ(FPAPI::findDiff(a, 3, nullptr, 1, out, &count), kArgumentBad);

	/* Data records are copied with their bytes; a record of another kind
	 * than its partner counts as different. */
	_COSAPI_FPRecord *x = data({ 1, 2 }), *y = data({ 3 });
	// x matches the separate data({1,2}) record in other by bytes alone, and index 3 matches index
	// 3, so only y={3} lacks a partner. The array entries are struct copies of the fixture's
	// records.
	const _COSAPI_FPRecord mixed[] = { *x, indexRecord(3), *y };
	const _COSAPI_FPRecord other[] = { indexRecord(3), *data({ 1, 2 }) };
	_COSAPI_FPRecord got[3]{};
	count = 3;
	ASSERT_EQ(FPAPI::findDiff(mixed, 3, other, 2, got, &count), kOK);
	ASSERT_EQ(count, 1u);
	// The result is the data record y. Its data pointer differs from y's while its length and byte
	// agree, so findDiff gave the output its own copy of the bytes.
	EXPECT_EQ(got[0].kind, 2);
	EXPECT_NE(got[0].data, y->data);
	EXPECT_EQ(got[0].length, 1u);
	EXPECT_EQ(got[0].data[0], 3);
	// got[0] holds its own bytes, so the test frees it. The fixture frees only the records in
	// owned_.
	COSAPI_FreeFPRecord(&got[0]);
}

} /* namespace */
