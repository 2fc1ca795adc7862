/* The match-on-host G3 classes over the module simulator with a scripted
 * host algorithm put in force through the algorithm interface: the
 * algorithm's life (fresh starts, decision data written only when an
 * enrolment finishes), candidates, matches, learned templates, and faults
 * (allocation failure, no feature, no enrol context). Plus the operations
 * every image-module class shares. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/CommandChannel/CmdCryptParam.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialBIOSFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOH80FPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOHFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOHG3FPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOSFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOH160FPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOH96FPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOHFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOHG3FPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOSFPModule.h"
#include "COSAPI/FingerprintAPI/HostAlgorithm.h"
#include "COSAPI/HostStore/LocalStorage_MOH.h"
#include "G3AlgoState.h"
#include "MOCDriving.h"
#include "MOHRoad.h"
#include "sim/fpmodule/FpSimDevice.h"
#include "support/FailingSync.h"
#include "support/FakeClock.h"
#include "support/FileSizeLimit.h"
#include "support/RecordingSyslog.h"
#include "weights/WeightTables.h"

namespace {

using namespace mohtest;
using cosapi::sim::FpModuleSim;
using cosapi::sim::FpReply;
using cosapi::sim::FpRequest;
using cosapi::sim::FpSimDevice;

/* A host algorithm that follows a script and records what it was given.
 * Templates are their slot's byte repeated; a probe matches the templates
 * whose first byte is in matchSlots. */
class ScriptedAlgorithm : public HostAlgorithm
{
public:
	// Installs itself as the process-wide host algorithm and puts the previous one back when
	// destroyed, so every module call made while it lives reaches this script.
	ScriptedAlgorithm() { previous_ = HostAlgorithm::set(this); }
	~ScriptedAlgorithm() override { HostAlgorithm::set(previous_); }

	// Keeps the decision data it was started with so tests can compare it with the file on disk;
	// initCode lets a test make the start fail.
	int initializeBySensor(const uint8_t *data, int length, int type) override
	{
		initData.assign(data, data + length);
		sensorType = type;
		++inits;
		return initCode;
	}
	int loadMatchTable() override { return tableCode; }
	// Fills the buffer with 0xA0 plus the number of earlier ends, so the first saved blob is all
	// 0xA0 and the next all 0xA1. Each write can then be told apart from the 64 zero bytes of a
	// fresh start.
	void uninitialize(uint8_t *data, int length) override
	{
		std::fill(data, data + length, uint8_t(0xA0 + uninits));
		++uninits;
	}
	// The address of the private int stands for an opaque context; noContext makes the start see
	// no context at all.
	g3_enroll_context *enrollInit() override
	{
		return noContext ? nullptr : reinterpret_cast<g3_enroll_context *>(&context_);
	}
	// Key 1215 carries the number of samples. Every key is also logged in call order, so a test
	// can check the full sequence, for example { 1215, 20 }, { 1229, 1 } for the RE528 set.
	int setEnrollContext(g3_enroll_context *, int key, int value) override
	{
		if (key == 1215)
			samples = value;
		contextKeys.emplace_back(key, value);
		return 0;
	}
	// Records the size and geometry of each image and keeps a copy of the last one. Results are
	// taken from enrolCodes in order; once the queue is empty it returns 2, which the result table
	// maps to COS_OK, so leftover steps finish the enrolment.
	int enrollEx(const uint8_t *image, int width, int height, g3_enroll_context *, int *) override
	{
		imageSizes.push_back(width * height);
		enrolGeometry = { width, height };
		enrolImage.assign(image, image + width * height);
		if (enrolCodes.empty())
			return 2;
		const int code = enrolCodes.front();
		enrolCodes.pop_front();
		return code;
	}
	// Returns templ's own bytes; a cleared templ gives length 0, which the "no template" case
	// relies on.
	uint8_t *enrollTemplate(g3_enroll_context *, int *length) override
	{
		*length = int(templ.size());
		return templ.data();
	}
	int enrollUninit(g3_enroll_context *) override { return 0; }
	// Accepts exactly one non-empty template and takes its first byte as current. storeSlot fills
	// templates with the slot number, so current names the slot being compared. Any other shape
	// returns -1007, which maps to COS_IN_DATA_INVALID.
	int verifyInit(const _verify_init_ *init) override
	{
		if (init->template_count != 1 || init->template_lengths[0] <= 0)
			return -1007;
		current = init->templates[0][0];
		seenTemplates.push_back(current);
		return 0;
	}
	// Stores a copy of the request it was given. A scripted code other than 2, 101 or 103 is
	// returned with no feature written. Otherwise a one-byte feature (0x55) is written and the
	// scripted code, or 0, is returned, so codes that still give a probe reach verify.
	int extractFeature(_extract_info *info) override
	{
		extractGiven = *info;
		int code = 0;
		if (!extractCodes.empty()) {
			code = extractCodes.front();
			extractCodes.pop_front();
			/* Results that still carry a feature: 2, 101 and 103. */
			if (code != 2 && code != 101 && code != 103)
				return code;
		}
		info->feature[0] = 0x55;
		info->feature_length = 1;
		return code;
	}
	// A probe matches when current is in matchSlots; otherwise it returns 104, which maps to
	// COS_DEV_FP_COMMON_ERROR. With learn set it reports an updated template of learnedLength
	// bytes. Only the first three bytes are written (current, 0xEE, 0xEE); the rest are whatever
	// the caller's buffer held.
	int verify(_verify_info_ *info) override
	{
		verifyGiven = *info;
		if (std::find(matchSlots.begin(), matchSlots.end(), current) == matchSlots.end())
			return 104;
		if (learn) {
			info->template_updated = 1;
			info->updated_length = learnedLength;
			info->updated_template[0] = current;
			info->updated_template[1] = 0xEE;
			info->updated_template[2] = 0xEE;
		}
		return 0;
	}
	int verifyUninit() override
	{
		++verifyUninits;
		return 0;
	}

	// Script: tests set these before a call to choose what the overrides return.
	bool noContext = false;
	int initCode = 0;
	int tableCode = 0;
	int learnedLength = 3;
	std::deque<int> enrolCodes;
	std::deque<int> extractCodes;
	std::vector<uint8_t> matchSlots;
	bool learn = false;
	Bytes templ{ 9, 9, 9, 9 };

	// Recordings: the overrides fill these for tests to inspect after a call.
	Bytes initData;
	int sensorType = 0;
	int samples = 0;
	int inits = 0;
	int uninits = 0;
	int verifyUninits = 0;
	uint8_t current = 0;
	std::vector<uint8_t> seenTemplates;
	std::vector<int> imageSizes;
	std::vector<std::pair<int, int>> contextKeys;
	std::pair<int, int> enrolGeometry;
	Bytes enrolImage;
	_extract_info extractGiven{};
	_verify_info_ verifyGiven{};

private:
	HostAlgorithm *previous_;
	// Only its address is used, as the context handed out by enrollInit.
	int context_ = 0;
};

class MOHLifecycle : public ::testing::Test
{
protected:
	MOHLifecycle()
	{
		images.present({});
	}

	/* Stores a record whose template is the slot's byte repeated. */
	void storeSlot(uint64_t slot)
	{
		LocalStorage_MOH store(root.path("/etc/kvfingers/com.korvenith.tq38wn/"));
		// Every byte of the 8-byte template is the slot number, which verifyInit reads back as
		// current; a match can then be scripted by slot through matchSlots.
		const Bytes t(8, uint8_t(slot));
		std::unique_ptr<MOHRecord> rec;
		ASSERT_EQ(MOHRecord::create(t.data(), t.size(), rec), COS_OK);
		ASSERT_EQ(store.writeRecord(slot, *rec), COS_OK);
	}

	// The decision file lives under the algorithm root, in a directory named after the sensor set
	// fp was built with.
	std::string decisionFile() const { return root.path("/etc/kvfingeralg/") + "/RE528/dec_data.bin"; }
	// A uniform image of the 120 x 25 raw size fp expects; for this set the prepared image has the
	// same size, so it reaches the algorithm unchanged.
	Bytes image() const { return Bytes(120 * 25, 0x80); }
	void *h() { return device.handle(); }

	/* Starts a verification and lets the finger lift. */
	COSRet startVerify(const _COSAPI_VerifyFPMessage &m)
	{
		COSRet ret = fp.verifyFP(h(), nullptr, &m);
		if (ret != COS_OK)
			return ret;
		// After a successful start the first state call is given a "waiting" frame, which counts
		// as the finger lifting. A started verification therefore returns COS_DEV_WAITING here,
		// and the caller presents the image that is matched next.
		images.present({ Frame::waiting() });
		size_t count = 4;
		_COSAPI_VerifyFPResult r[4] = {};
		return fp.getVerifyFPState(h(), nullptr, nullptr, r, &count);
	}

	/* A whole verification: started, the finger lifted, one image. */
	COSRet verifyOnce(const _COSAPI_VerifyFPMessage &m, _COSAPI_VerifyFPResult *r, size_t &count)
	{
		// Any result other than waiting, including a refused start, is returned as it is, and no
		// image is presented.
		const COSRet started = startVerify(m);
		if (started != COS_DEV_WAITING)
			return started;
		images.present({ Frame::image(image()) });
		return fp.getVerifyFPState(h(), nullptr, nullptr, r, &count);
	}

	cosapi::test::FakeClock clock;
	HostRoot root;
	// Members are built in declaration order and destroyed in reverse. algo is installed before fp
	// exists and removed only after fp is gone, and sim is built before images, device and fp,
	// which refer to it.
	ScriptedAlgorithm algo;
	FpModuleSim sim{ FpModuleSim::Link::Usb };
	FpImageModel images{ sim, nullptr };
	FpSimDevice device{ sim };
	BaseAPIEx_WBFKey adapter;
	// The tests below read back sensor type 29, 20 samples and 120 x 25 images for this RE528
	// module.
	FPAPI_WBFMOHG3FPModule fp{ &adapter, "RE528", 29, 20, 120, 25, 0, 0, 120, 25, 0, 0, 0 };
};

// With nothing started both state calls report an invalid state, but a null count is refused as a
// bad argument first.
TEST_F(MOHLifecycle, StateCallsBeforeAStartAreRefused)
{
	_COSAPI_FPRecord record{};
	EXPECT_EQ(fp.getEnrollFPState(h(), nullptr, nullptr, &record), COS_DEV_STATE_INVALID);
	size_t count = 1;
	_COSAPI_VerifyFPResult r{};
	EXPECT_EQ(fp.getVerifyFPState(h(), nullptr, nullptr, &r, &count), COS_DEV_STATE_INVALID);
	EXPECT_EQ(fp.getVerifyFPState(h(), nullptr, nullptr, &r, nullptr), COS_ARGUMENTBAD);
}

TEST_F(MOHLifecycle, EnrolmentWritesDecisionDataOnlyWhenItFinishes)
{
	// Through the result table, 1, 4, -1002 and 2 become good finger, good finger, bad image and
	// done, so the fourth of the four images finishes the enrolment.
	algo.enrolCodes = { 1, 4, -1002, 2 };
	images.present({ Frame::image(image()), Frame::image(image()), Frame::image(image()),
			 Frame::image(image()) });
	const _COSAPI_EnrollFPMessage m = moctest::enrolMessage(6, 0);
	ASSERT_EQ(fp.enrollFP(h(), nullptr, &m), COS_OK);
	/* A fresh start reads a missing file as 64 zero bytes. */
	EXPECT_EQ(algo.initData, Bytes(64, 0));
	EXPECT_EQ(algo.sensorType, 29);
	EXPECT_EQ(algo.samples, 20);
	// The sample count goes in under key 1215; key 1229 with 1 is the only other setting made.
	EXPECT_EQ(algo.contextKeys, (std::vector<std::pair<int, int>>{ { 1215, 20 }, { 1229, 1 } }));

	_COSAPI_FPRecord record{};
	EXPECT_EQ(fp.getEnrollFPState(h(), nullptr, nullptr, &record), COS_DEV_FP_GOOD_FINGER);
	EXPECT_EQ(fp.getEnrollFPState(h(), nullptr, nullptr, &record), COS_DEV_FP_GOOD_FINGER);
	EXPECT_EQ(fp.getEnrollFPState(h(), nullptr, nullptr, &record), COS_DEV_FP_BAD_IMAGE);
	// After three steps that did not finish, no decision data has been written yet.
	EXPECT_FALSE(exists(decisionFile()));
	const size_t aborts = images.aborts();
	EXPECT_EQ(fp.getEnrollFPState(h(), nullptr, nullptr, &record), COS_OK);
	EXPECT_EQ(record.kind, COSAPI_FPDATA_INDEX);
	EXPECT_EQ(record.index, 6u);
	// Finishing the enrolment stops the module's capture exactly once.
	EXPECT_EQ(images.aborts(), aborts + 1);
	EXPECT_EQ(algo.imageSizes, std::vector<int>(4, 120 * 25));
	EXPECT_EQ(algo.enrolGeometry, std::make_pair(120, 25));

	/* What the algorithm left at its end is the file now, and the next
	 * start reads it back. */
	const Bytes saved = readAll(decisionFile());
	// uninitialize filled all 64 bytes with 0xA0, and that is the content now saved.
	ASSERT_EQ(saved.size(), 64u);
	const _COSAPI_VerifyFPMessage v = verifySlots(6, 1);
	ASSERT_EQ(fp.verifyFP(h(), nullptr, &v), COS_OK);
	// The next start passes the saved bytes to initializeBySensor instead of zeros.
	EXPECT_EQ(algo.initData, saved);
	EXPECT_EQ(fp.abortFP(h(), nullptr), COS_OK);
	/* A verification or an abort never writes it. */
	EXPECT_EQ(readAll(decisionFile()), saved);

	std::unique_ptr<MOHRecord> rec;
	LocalStorage_MOH store(root.path("/etc/kvfingers/com.korvenith.tq38wn/"));
	ASSERT_EQ(store.readRecord(uint64_t(6), rec), COS_OK);
	// The stored record holds the bytes enrollTemplate returned (9, 9, 9, 9).
	EXPECT_EQ(Bytes(rec->templateData(), rec->templateData() + rec->templateLength()), algo.templ);
}

TEST_F(MOHLifecycle, DecisionDataOfTheWrongSizeStopsTheStart)
{
	// Decision data must be exactly 64 bytes: a file one byte short (63) or one byte long (65)
	// makes both kinds of start fail with COS_IN_DATA_INVALID. The file is written again on each
	// pass.
	for (size_t size : { size_t(63), size_t(65) }) {
		LocalStorage::mkdirs((root.path("/etc/kvfingeralg/") + "/RE528/").c_str());
		const Bytes bad(size, 1);
		LocalStorage::writeFile(decisionFile().c_str(), bad.data(), bad.size());
		const _COSAPI_EnrollFPMessage m = moctest::enrolMessage(1, 0);
		EXPECT_EQ(fp.enrollFP(h(), nullptr, &m), COS_IN_DATA_INVALID);
		const _COSAPI_VerifyFPMessage v = verifySlots(1, 1);
		EXPECT_EQ(fp.verifyFP(h(), nullptr, &v), COS_IN_DATA_INVALID);
	}
}

TEST_F(MOHLifecycle, AlgorithmFaultsEndTheEnrolment)
{
	struct Case {
		const char *what;
		std::function<void(ScriptedAlgorithm &)> arrange;
		COSRet start;
		COSRet step; /* 0: no step */
	};
	// The first three faults fail enrollFP itself. Codes -1009 and -1000 let the start succeed and
	// end the first step as COS_HOST_MEMORY and COS_UNKOWN. An empty template lets the enrolment
	// finish (code 2) and then ends it with COS_DEV_DATA_NOT_FOUND.
	const std::vector<Case> cases = {
		{ "no enrol context", [](ScriptedAlgorithm &a) { a.noContext = true; }, COS_3RD_LIB_INIT_FAIL, 0 },
		{ "initialisation refused", [](ScriptedAlgorithm &a) { a.initCode = -1028; }, COS_ARGUMENTBAD, 0 },
		{ "match table refused", [](ScriptedAlgorithm &a) { a.tableCode = -1025; }, COS_IN_DATA_INVALID, 0 },
		{ "allocation failure", [](ScriptedAlgorithm &a) { a.enrolCodes = { -1009 }; }, COS_OK, COS_HOST_MEMORY },
		{ "out of memory", [](ScriptedAlgorithm &a) { a.enrolCodes = { -1000 }; }, COS_OK, COS_UNKOWN },
		{ "no template", [](ScriptedAlgorithm &a) { a.templ.clear(); }, COS_OK, COS_DEV_DATA_NOT_FOUND },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Undoes what earlier cases changed; templ is reset to two bytes so that a template exists
		// unless the case clears it.
		algo.noContext = false;
		algo.initCode = algo.tableCode = 0;
		algo.enrolCodes.clear();
		algo.templ = { 9, 9 };
		c.arrange(algo);
		const _COSAPI_EnrollFPMessage m = moctest::enrolMessage(1, 0);
		EXPECT_EQ(fp.enrollFP(h(), nullptr, &m), c.start);
		if (!c.step) {
			/* The algorithm did not start: no enrolment to step. */
			_COSAPI_FPRecord record{};
			EXPECT_EQ(fp.getEnrollFPState(h(), nullptr, nullptr, &record), COS_DEV_STATE_INVALID);
			continue;
		}
		const size_t aborts = images.aborts();
		images.present({ Frame::image(image()) });
		_COSAPI_FPRecord record{};
		// A failing step stops capture once, leaves no enrolment to continue, and writes no record
		// for slot 1.
		EXPECT_EQ(fp.getEnrollFPState(h(), nullptr, nullptr, &record), c.step);
		EXPECT_EQ(images.aborts(), aborts + 1);
		EXPECT_EQ(fp.getEnrollFPState(h(), nullptr, nullptr, &record), COS_DEV_STATE_INVALID);
		EXPECT_FALSE(exists(root.templateFile(1)));
	}
}

TEST_F(MOHLifecycle, NoFeatureKeepsTheVerificationWaiting)
{
	storeSlot(3);
	algo.matchSlots = { 3 };
	// -1003 means no finger in the table. It costs no abort and keeps the verification waiting;
	// the second image, with the script now empty, matches slot 3 and stops capture.
	algo.extractCodes = { -1003 };
	const _COSAPI_VerifyFPMessage m = verifySlots(3, 1);
	ASSERT_EQ(startVerify(m), COS_DEV_WAITING);
	const size_t aborts = images.aborts();
	images.present({ Frame::image(image()), Frame::image(image()) });
	_COSAPI_VerifyFPResult r[1] = {};
	size_t count = 1;
	EXPECT_EQ(fp.getVerifyFPState(h(), nullptr, nullptr, r, &count), COS_DEV_WAITING);
	EXPECT_EQ(images.aborts(), aborts);
	EXPECT_EQ(fp.getVerifyFPState(h(), nullptr, nullptr, r, &count), COS_OK);
	EXPECT_EQ(count, 1u);
	EXPECT_EQ(r[0].record.index, 3u);
	EXPECT_EQ(images.aborts(), aborts + 1);
}

TEST_F(MOHLifecycle, RestingFingerIsNotMatched)
{
	storeSlot(3);
	algo.matchSlots = { 3 };
	const _COSAPI_VerifyFPMessage m = verifySlots(3, 1);
	// Started directly, without the lift that startVerify supplies, so the finger is still resting
	// from the start.
	ASSERT_EQ(fp.verifyFP(h(), nullptr, &m), COS_OK);
	images.present({ Frame::image(image()), Frame::noFinger(), Frame::image(image()) });
	_COSAPI_VerifyFPResult r[1] = {};
	size_t count = 1;
	// The first image is not compared at all: no template has been loaded.
	EXPECT_EQ(fp.getVerifyFPState(h(), nullptr, nullptr, r, &count), COS_DEV_WAITING);
	EXPECT_TRUE(algo.seenTemplates.empty());
	/* "No finger" is waiting too, but not the lift itself. */
	EXPECT_EQ(fp.getVerifyFPState(h(), nullptr, nullptr, r, &count), COS_DEV_WAITING);
	EXPECT_EQ(fp.getVerifyFPState(h(), nullptr, nullptr, r, &count), COS_DEV_WAITING);
	// Only a "waiting" frame counts as the lift; the image after it is matched.
	images.present({ Frame::waiting(), Frame::image(image()) });
	EXPECT_EQ(fp.getVerifyFPState(h(), nullptr, nullptr, r, &count), COS_DEV_WAITING);
	EXPECT_EQ(fp.getVerifyFPState(h(), nullptr, nullptr, r, &count), COS_OK);
}

TEST_F(MOHLifecycle, CandidatesMatchesAndLearnedTemplates)
{
	// Each slot's template is its own number repeated, so matchSlots decides which ones match.
	for (uint64_t s : { 3, 4, 5, 6 })
		storeSlot(s);

	/* Slots 4, 5 and 6 from a consecutive request; only 5 matches. */
	algo.matchSlots = { 5 };
	_COSAPI_VerifyFPMessage m = verifySlots(4, 3);
	ASSERT_EQ(startVerify(m), COS_DEV_WAITING);
	images.present({ Frame::image(image()) });
	_COSAPI_VerifyFPResult r[2] = {};
	size_t count = 2;
	const size_t aborts = images.aborts();
	EXPECT_EQ(fp.getVerifyFPState(h(), nullptr, nullptr, r, &count), COS_OK);
	// All three candidates are loaded and compared in slot order, even after slot 5 has matched.
	EXPECT_EQ(algo.seenTemplates, (std::vector<uint8_t>{ 4, 5, 6 }));
	EXPECT_EQ(count, 1u);
	EXPECT_EQ(r[0].record.index, 5u);
	EXPECT_EQ(r[0].value, 0u);
	EXPECT_EQ(images.aborts(), aborts + 1);
	// The verify phase is ended once for each candidate compared.
	EXPECT_EQ(algo.verifyUninits, 3);
	/* What the algorithm was handed: the prepared image and a 40,960-byte
	 * feature buffer; the probe, every template, learning allowed. */
	EXPECT_EQ(algo.extractGiven.width, 120);
	EXPECT_EQ(algo.extractGiven.height, 25);
	EXPECT_EQ(algo.extractGiven.reserved_width, 120);
	EXPECT_EQ(algo.extractGiven.reserved_height, 25);
	EXPECT_EQ(algo.extractGiven.feature_capacity, 40960);
	EXPECT_EQ(algo.extractGiven.max_image_enable, 0);
	EXPECT_EQ(algo.extractGiven.max_image, nullptr);
	EXPECT_EQ(algo.verifyGiven.probe_size, 1);
	EXPECT_EQ(algo.verifyGiven.caller_value, 0);
	EXPECT_EQ(algo.verifyGiven.updated_length, 0);
	EXPECT_EQ(algo.verifyGiven.score, 0);
	EXPECT_EQ(algo.verifyGiven.matched_finger, -1);
	EXPECT_EQ(algo.verifyGiven.template_updated, 0);
	EXPECT_EQ(algo.verifyGiven.finger_index, -1);
	EXPECT_EQ(algo.verifyGiven.second_pass, 0);
	EXPECT_EQ(algo.verifyGiven.learning_allowed, 1);
	EXPECT_EQ(algo.verifyGiven.second_pass_matched, 0);
	EXPECT_EQ(algo.verifyGiven.second_pass_score, 0);
	EXPECT_EQ(algo.verifyGiven.queue_finger, -1);

	/* A list of 3 and 5, both matching, room for one: count says two. */
	algo.seenTemplates.clear();
	algo.matchSlots = { 3, 5 };
	algo.learn = true;
	/* Extraction results that still give a probe reach verify as they are. */
	algo.extractCodes = { 103, 101 };
	std::vector<_COSAPI_FPRecord> list = moctest::indexRecords({ 3, 5 });
	m = moctest::identifyMessage(list);
	ASSERT_EQ(startVerify(m), COS_DEV_WAITING);
	images.present({ Frame::image(image()) });
	_COSAPI_VerifyFPResult one[1] = {};
	count = 1;
	// count reports both matches although r has room for one; r[0] holds the first match in list
	// order, slot 3.
	EXPECT_EQ(fp.getVerifyFPState(h(), nullptr, nullptr, one, &count), COS_OK);
	EXPECT_EQ(count, 2u);
	EXPECT_EQ(one[0].record.index, 3u);
	EXPECT_EQ(algo.verifyGiven.caller_value, 101);
	/* The learned templates replaced the records, headers kept. */
	LocalStorage_MOH store(root.path("/etc/kvfingers/com.korvenith.tq38wn/"));
	std::unique_ptr<MOHRecord> rec;
	ASSERT_EQ(store.readRecord(uint64_t(5), rec), COS_OK);
	EXPECT_EQ(Bytes(rec->templateData(), rec->templateData() + rec->templateLength()),
		  (Bytes{ 5, 0xEE, 0xEE }));
	// The record keeps the format it had before the learned template was written.
	EXPECT_EQ(rec->format(), 2u);

	/* No match at all: common error, over. */
	algo.matchSlots.clear();
	m = verifySlots(3, 1);
	ASSERT_EQ(startVerify(m), COS_DEV_WAITING);
	images.present({ Frame::image(image()) });
	count = 1;
	EXPECT_EQ(fp.getVerifyFPState(h(), nullptr, nullptr, one, &count), COS_DEV_FP_COMMON_ERROR);
	// The common error ends the verification, so the next state call finds nothing running.
	EXPECT_EQ(fp.getVerifyFPState(h(), nullptr, nullptr, one, &count), COS_DEV_STATE_INVALID);

	/* A missing candidate ends it with the store's answer. */
	m = verifySlots(8, 1);
	ASSERT_EQ(startVerify(m), COS_DEV_WAITING);
	images.present({ Frame::image(image()) });
	// Slot 8 was never stored; the store's file-not-found ends the verification.
	EXPECT_EQ(fp.getVerifyFPState(h(), nullptr, nullptr, one, &count), COS_FILE_NOT_FOUND);

	/* A learned template may fill the whole 0x46000-byte buffer. */
	algo.matchSlots = { 3 };
	algo.learnedLength = 0x46000;
	count = 1;
	// With 0x46000 bytes learned, the full length round-trips through the store.
	EXPECT_EQ(verifyOnce(verifySlots(3, 1), one, count), COS_OK);
	ASSERT_EQ(store.readRecord(uint64_t(3), rec), COS_OK);
	EXPECT_EQ(rec->templateLength(), 0x46000u);
	EXPECT_EQ(Bytes(rec->templateData(), rec->templateData() + 3), (Bytes{ 3, 0xEE, 0xEE }));
}

/* A matching finger is not turned away because its learned template cannot
 * be stored (a full disk): the verification succeeds with the record that
 * matched, which stays as it was, and the failure is logged once. */
TEST_F(MOHLifecycle, LearnedTemplateThatCannotBeStoredKeepsTheMatch)
{
	storeSlot(3);
	storeSlot(5);
	const Bytes before = readAll(root.templateFile(5));
	algo.matchSlots = { 5 };
	algo.learn = true;
	cosapi::test::RecordingSyslog log;
	{
		// While this limit is in force the learned template cannot be written. Two rounds show the
		// failure is logged once, not once per verification. Candidates 3, 4 and 5 include slot 4,
		// which has no record and is skipped.
		cosapi::test::FileSizeLimit full(64);
		for (int round = 0; round < 2; ++round) {
			SCOPED_TRACE(round);
			_COSAPI_VerifyFPResult r[2] = {};
			size_t count = 2;
			EXPECT_EQ(verifyOnce(verifySlots(3, 3), r, count), COS_OK);
			EXPECT_EQ(count, 1u);
			EXPECT_EQ(r[0].record.index, 5u);
			EXPECT_EQ(r[0].value, 0u);
			COSAPI_FreeFPRecord(&r[0].record);
		}
	}
	// The failed writes left slot 5's file unchanged, byte for byte.
	EXPECT_EQ(readAll(root.templateFile(5)), before);
	size_t said = 0;
	for (const std::string &msg : log.messages())
		said += msg.find("learned template of slot 5 cannot be stored") != std::string::npos;
	EXPECT_EQ(said, 1u);

	/* With room again the learned template is stored. */
	_COSAPI_VerifyFPResult r[1] = {};
	size_t count = 1;
	EXPECT_EQ(verifyOnce(verifySlots(5, 1), r, count), COS_OK);
	COSAPI_FreeFPRecord(&r[0].record);
	LocalStorage_MOH store(root.path("/etc/kvfingers/com.korvenith.tq38wn/"));
	std::unique_ptr<MOHRecord> rec;
	ASSERT_EQ(store.readRecord(uint64_t(5), rec), COS_OK);
	EXPECT_EQ(Bytes(rec->templateData(), rec->templateData() + rec->templateLength()),
		  (Bytes{ 5, 0xEE, 0xEE }));
}

/* An enrolment whose record is in place has succeeded, even when the
 * directory cannot be synced afterwards. */
TEST_F(MOHLifecycle, EnrolmentSucceedsWhenOnlyTheDirectorySyncFails)
{
	storeSlot(1); /* the key file and the store directory exist */
	// Each pass makes the directory sync fail with a different errno and uses a different
	// template, so the record read back proves this pass wrote it.
	for (int err : { EIO, EINVAL }) {
		SCOPED_TRACE(err);
		cosapi::test::FailingSync failing(err);
		algo.templ = Bytes(6, uint8_t(err));
		algo.enrolCodes = { 0 };
		const _COSAPI_EnrollFPMessage m = moctest::enrolMessage(7, 0);
		ASSERT_EQ(fp.enrollFP(h(), nullptr, &m), COS_OK);
		images.present({ Frame::image(image()) });
		_COSAPI_FPRecord record{};
		EXPECT_EQ(fp.getEnrollFPState(h(), nullptr, nullptr, &record), COS_OK);
		EXPECT_EQ(record.index, 7u);
		// The sync was attempted and failed, yet the enrolment above still reported success.
		EXPECT_GT(failing.directories.load(), 0);
		LocalStorage_MOH store(root.path("/etc/kvfingers/com.korvenith.tq38wn/"));
		std::unique_ptr<MOHRecord> rec;
		ASSERT_EQ(store.readRecord(uint64_t(7), rec), COS_OK);
		EXPECT_EQ(Bytes(rec->templateData(), rec->templateData() + rec->templateLength()),
			  algo.templ);
	}
}

/* One damaged record must not lock every finger out: a candidate whose
 * record cannot be read is skipped (and logged once) and the others are
 * matched, by a consecutive verification and by an identification alike. */
TEST_F(MOHLifecycle, UnreadableRecordBesideAMatchingOneIsSkipped)
{
	storeSlot(3);
	storeSlot(5);
	const std::string slot3 = root.templateFile(3), slot4 = root.templateFile(4);
	const Bytes good3 = readAll(slot3);
	Bytes flipped = good3;
	// Flips one bit in the middle of an otherwise valid record.
	flipped[flipped.size() / 2] ^= 0x04;
	struct Case {
		const char *what;
		Bytes file; /* empty: no file */
		COSRet alone; /* slot 4 as the only candidate */
	};
	// Slot 3's valid file copied into slot 4 is refused just like damaged data, so a record is
	// only accepted in its own slot.
	const std::vector<Case> cases = {
		{ "short file", Bytes(good3.begin(), good3.begin() + 10), COS_CRYPTO_FAIL },
		{ "flipped bit", flipped, COS_CRYPTO_FAIL },
		{ "slot 3's file moved to slot 4", good3, COS_CRYPTO_FAIL },
		{ "missing", Bytes{}, COS_FILE_NOT_FOUND },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Slot 4's file is rewritten for each case, or left absent for the missing case.
		std::remove(slot4.c_str());
		if (!c.file.empty()) {
			std::ofstream f(slot4, std::ios::binary);
			f.write(reinterpret_cast<const char *>(c.file.data()), std::streamsize(c.file.size()));
		}
		cosapi::test::RecordingSyslog log;
		algo.seenTemplates.clear();
		/* Slot 3's template matches wherever it is found. */
		algo.matchSlots = { 3, 5 };
		_COSAPI_VerifyFPResult r[3] = {};
		size_t count = 3;

		// Candidates 4 and 5: slot 4 is skipped and slot 5 is the only match.
		EXPECT_EQ(verifyOnce(verifySlots(4, 2), r, count), COS_OK);
		EXPECT_EQ(count, 1u);
		EXPECT_EQ(r[0].record.index, 5u);

		std::vector<_COSAPI_FPRecord> list = moctest::indexRecords({ 4, 3, 5 });
		count = 3;
		// Identification over 4, 3 and 5 returns 3 and 5 in list order, with 4 skipped.
		EXPECT_EQ(verifyOnce(moctest::identifyMessage(list), r, count), COS_OK);
		ASSERT_EQ(count, 2u);
		EXPECT_EQ(r[0].record.index, 3u);
		EXPECT_EQ(r[1].record.index, 5u);
		/* Slot 4's bytes never reached the matcher. */
		EXPECT_EQ(algo.seenTemplates, (std::vector<uint8_t>{ 5, 3, 5 }));

		/* Nothing else to compare: the store's code tells why. */
		count = 3;
		// With slot 4 as the only candidate, the store's error is returned instead of a skip.
		EXPECT_EQ(verifyOnce(verifySlots(4, 1), r, count), c.alone);

		// Slot 4 was named by three verifications, but the message was logged once.
		size_t said = 0;
		for (const std::string &msg : log.messages())
			said += msg.find("slot 4 cannot be read") != std::string::npos;
		EXPECT_EQ(said, 1u);
		/* Enrolled again, the slot is matched (and reported anew if it
		 * breaks again). */
		algo.templ = Bytes(8, 4);
		// Code 0 maps to COS_OK, so one image finishes the new enrolment of slot 4.
		algo.enrolCodes = { 0 };
		const _COSAPI_EnrollFPMessage e = moctest::enrolMessage(4, 0);
		ASSERT_EQ(fp.enrollFP(h(), nullptr, &e), COS_OK);
		images.present({ Frame::image(image()) });
		_COSAPI_FPRecord record{};
		ASSERT_EQ(fp.getEnrollFPState(h(), nullptr, nullptr, &record), COS_OK);
		algo.matchSlots = { 4 };
		count = 3;
		// Candidates 3, 4 and 5 with only 4 matching show that the re-enrolled slot is read again.
		EXPECT_EQ(verifyOnce(verifySlots(3, 3), r, count), COS_OK);
		EXPECT_EQ(count, 1u);
		EXPECT_EQ(r[0].record.index, 4u);
		for (_COSAPI_VerifyFPResult &entry : r)
			COSAPI_FreeFPRecord(&entry.record);
	}
}

TEST_F(MOHLifecycle, AbortReleasesTheAlgorithmEvenWhenTheModuleIsSilent)
{
	const _COSAPI_EnrollFPMessage m = moctest::enrolMessage(1, 0);
	ASSERT_EQ(fp.enrollFP(h(), nullptr, &m), COS_OK);
	const int before = algo.uninits;
	// Eight silent replies to the abort command make abortFP fail. The algorithm is still ended
	// once, and the enrolment is gone.
	sim.script(0xF2, std::vector<FpReply>(8, FpReply::silence()));
	EXPECT_NE(fp.abortFP(h(), nullptr), COS_OK);
	EXPECT_EQ(algo.uninits, before + 1);
	_COSAPI_FPRecord record{};
	EXPECT_EQ(fp.getEnrollFPState(h(), nullptr, nullptr, &record), COS_DEV_STATE_INVALID);
}

/* The starts go with the caller's context, the image fetches of the state
 * calls with 4000 ms of their own. */
TEST_F(MOHLifecycle, StartsUseTheCallersContextFetchesTheirOwn)
{
	_cosDeviceContext caller{};
	caller.hasTimeout = 1;
	caller.timeout = 250;
	// Returns the last request with the given command, or a default-constructed one if there is
	// none.
	auto last = [&](uint8_t command) {
		FpRequest found;
		for (const FpRequest &r : sim.requests())
			if (r.command == command)
				found = r;
		return found;
	};
	const _COSAPI_EnrollFPMessage e = moctest::enrolMessage(1, 0);
	ASSERT_EQ(fp.enrollFP(h(), &caller, &e), COS_OK);
	EXPECT_EQ(last(0x20).body, (Bytes{ 0x20, 0x01 }));
	// The start uses the caller's 250 ms timeout.
	EXPECT_EQ(last(0x20).timeoutMs, 250u);
	algo.enrolCodes = { 1 };
	images.present({ Frame::image(image()) });
	_COSAPI_FPRecord record{};
	EXPECT_EQ(fp.getEnrollFPState(h(), &caller, nullptr, &record), COS_DEV_FP_GOOD_FINGER);
	// The image fetch uses 4000 ms of its own and leaves the caller's context unchanged.
	EXPECT_EQ(last(0x21).timeoutMs, 4000u);
	EXPECT_EQ(caller.timeout, 250u);

	const _COSAPI_VerifyFPMessage v = verifySlots(1, 1);
	caller.timeout = 300;
	ASSERT_EQ(fp.verifyFP(h(), &caller, &v), COS_OK);
	EXPECT_EQ(last(0x20).timeoutMs, 300u);
	_COSAPI_VerifyFPResult r{};
	size_t count = 1;
	EXPECT_EQ(fp.getVerifyFPState(h(), &caller, nullptr, &r, &count), COS_DEV_WAITING);
	EXPECT_EQ(last(0x21).timeoutMs, 4000u);
}

/* Which module and algorithm answers keep an enrolment running (no abort,
 * the next step goes on) and which end it. */
TEST_F(MOHLifecycle, EnrolmentAnswersThatKeepItRunning)
{
	struct Case {
		const char *what;
		int moduleStatus; /* -1: an image, and the algorithm's code */
		int algorithm;
		COSRet expected;
		bool running;
	};
	// Cases with a status script that status as the module's reply to the fetch command. Cases
	// with -1 present an image instead and have the algorithm return the given code.
	const std::vector<Case> cases = {
		{ "waiting", 0xD0, 0, COS_DEV_WAITING, true },
		{ "no finger", 0xD4, 0, COS_DEV_FP_NO_FINGER, true },
		{ "not a full finger", 0xD5, 0, COS_DEV_FP_NOT_FULL_FINGER, true },
		{ "module's bad image", 0xE6, 0, COS_DEV_FP_BAD_IMAGE, true },
		{ "module's redundant", 0xE5, 0, COS_DEV_FP_REDUNDANT, true },
		{ "lift the finger", 0xD6, 0, COS_DEV_FP_WAIT_FINGEROFF, true },
		{ "more than one finger", 0xEC, 0, COS_DEV_FP_MULTI_FINGER, true },
		{ "sample taken", -1, 1, COS_DEV_FP_GOOD_FINGER, true },
		{ "redundant sample", -1, 3, COS_DEV_FP_REDUNDANT, true },
		{ "no finger in the image", -1, -2, COS_DEV_FP_NO_FINGER, true },
		{ "common error", 0xD2, 0, COS_DEV_FP_COMMON_ERROR, false },
		{ "sample refused", -1, 104, COS_DEV_FP_COMMON_ERROR, false },
		{ "cancelled", 0xD3, 0, COS_DEV_OP_CANCEL, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		const _COSAPI_EnrollFPMessage m = moctest::enrolMessage(2, 0);
		ASSERT_EQ(fp.enrollFP(h(), nullptr, &m), COS_OK);
		if (c.moduleStatus >= 0) {
			sim.script(0x21, { FpReply::withStatus(uint8_t(c.moduleStatus)) });
		} else {
			algo.enrolCodes = { c.algorithm };
			images.present({ Frame::image(image()) });
		}
		const size_t aborts = images.aborts();
		_COSAPI_FPRecord record{};
		EXPECT_EQ(fp.getEnrollFPState(h(), nullptr, nullptr, &record), c.expected);
		// An answer that ends the enrolment stops capture once; an answer that keeps it running
		// does not.
		EXPECT_EQ(images.aborts(), aborts + (c.running ? 0 : 1));
		/* Still running: the next image completes it. */
		algo.enrolCodes = { 2 };
		images.present({ Frame::image(image()) });
		EXPECT_EQ(fp.getEnrollFPState(h(), nullptr, nullptr, &record),
			  c.running ? COS_OK : COS_DEV_STATE_INVALID);
		// Frames left over from a case that ended are dropped, so the next case starts clean.
		images.discardFrames();
	}
	/* Only an index record names the slot to enrol into. */
	_COSAPI_EnrollFPMessage data = moctest::enrolMessage(2, 0);
	data.target.kind = COSAPI_FPDATA_DATA;
	// Refused as a bad argument at the start.
	EXPECT_EQ(fp.enrollFP(h(), nullptr, &data), COS_ARGUMENTBAD);
}

/* A verification keeps running on "waiting" and "lift the finger" ("no
 * finger" and "not a full finger" read as waiting); anything else ends it. */
TEST_F(MOHLifecycle, VerificationAnswersThatKeepItRunning)
{
	storeSlot(3);
	algo.matchSlots = { 3 };
	struct Case {
		const char *what;
		uint8_t status;
		COSRet expected;
		bool running;
	};
	const std::vector<Case> cases = {
		{ "no finger", 0xD4, COS_DEV_WAITING, true },
		{ "not a full finger", 0xD5, COS_DEV_WAITING, true },
		{ "lift the finger", 0xD6, COS_DEV_FP_WAIT_FINGEROFF, true },
		{ "module's bad image", 0xE6, COS_DEV_FP_BAD_IMAGE, false },
		{ "common error", 0xD2, COS_DEV_FP_COMMON_ERROR, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_EQ(startVerify(verifySlots(3, 1)), COS_DEV_WAITING);
		const size_t aborts = images.aborts();
		sim.script(0x21, { FpReply::withStatus(c.status) });
		_COSAPI_VerifyFPResult r[1] = {};
		size_t count = 1;
		EXPECT_EQ(fp.getVerifyFPState(h(), nullptr, nullptr, r, &count), c.expected);
		// Only the answers that end the verification stop capture.
		EXPECT_EQ(images.aborts(), aborts + (c.running ? 0 : 1));
		images.present({ Frame::image(image()) });
		EXPECT_EQ(fp.getVerifyFPState(h(), nullptr, nullptr, r, &count),
			  c.running ? COS_OK : COS_DEV_STATE_INVALID);
		images.discardFrames();
	}

	/* A consecutive request must name an index record. */
	_COSAPI_VerifyFPMessage data = verifySlots(3, 1);
	data.record.kind = COSAPI_FPDATA_DATA;
	EXPECT_EQ(fp.verifyFP(h(), nullptr, &data), COS_ARGUMENTBAD);
	/* A start the module refuses leaves no candidates to match. */
	sim.script(0x20, { FpReply::withStatus(0xFC) });
	const _COSAPI_VerifyFPMessage three = verifySlots(3, 1);
	// The module's 0xFC reply to the start is reported as COS_COMMAND_INVALID. No verification
	// exists afterwards, so even a lift and an image find an invalid state.
	EXPECT_EQ(fp.verifyFP(h(), nullptr, &three), COS_COMMAND_INVALID);
	images.present({ Frame::waiting(), Frame::image(image()) });
	_COSAPI_VerifyFPResult r[1] = {};
	size_t count = 1;
	EXPECT_EQ(fp.getVerifyFPState(h(), nullptr, nullptr, r, &count), COS_DEV_STATE_INVALID);
}

/* What the algorithm is handed of a raw image, per sensor set: RE528 as it
 * comes; RO520 transposed (80 x 64) and rescaled to 57 x 46; the 96 x 112
 * set cropped to 86 x 107 from column 5 and row 2, transposed and rescaled;
 * the 64 x 80 module as RO520, as sensor type 19 with 16 samples. Capture
 * files are named OK when a step ran, UNKOWN when none did. */
TEST_F(MOHLifecycle, ImagesArePreparedPerSensorSet)
{
	// Lists the capture files in the enrol capture directory, skipping names that begin with a
	// dot.
	auto captureNames = [&] {
		std::vector<std::string> names;
		const std::string dir = root.path("/etc/kvbiometric/") + "/enroll/";
		if (DIR *d = opendir(dir.c_str())) {
			while (struct dirent *e = readdir(d))
				if (e->d_name[0] != '.')
					names.push_back(e->d_name);
			closedir(d);
		}
		return names;
	};
	// Clears the recorded image so a step that never reaches the algorithm leaves it empty. Code 1
	// makes a step that succeeds return COS_DEV_FP_GOOD_FINGER.
	auto enrolOnce = [&](FPAPI_MOHG3Module &module, void *handle, FpImageModel &model,
			     const Bytes &raw) {
		algo.enrolImage.clear();
		algo.enrolCodes = { 1 };
		const _COSAPI_EnrollFPMessage m = moctest::enrolMessage(1, 0);
		EXPECT_EQ(module.enrollFP(handle, nullptr, &m), COS_OK);
		model.present({ Frame::image(raw) });
		_COSAPI_FPRecord record{};
		return module.getEnrollFPState(handle, nullptr, nullptr, &record);
	};

	Bytes wide(120 * 25);
	// A value that changes along each row (i * 7, wrapping at 256) shows the RE528 set passes the
	// image through untouched.
	for (size_t i = 0; i < wide.size(); ++i)
		wide[i] = uint8_t(i * 7);
	ASSERT_EQ(enrolOnce(fp, h(), images, wide), COS_DEV_FP_GOOD_FINGER);
	EXPECT_EQ(algo.enrolImage, wide);
	std::vector<std::string> names = captureNames();
	ASSERT_EQ(names.size(), 1u);
	EXPECT_NE(names[0].find("_UNKOWN.log"), std::string::npos) << names[0];

	/* Rows that vary down the raw image vary across the transposed one. */
	Bytes tall(64 * 80);
	for (size_t y = 0; y < 80; ++y)
		for (size_t x = 0; x < 64; ++x)
			tall[y * 64 + x] = uint8_t(y * 37);
	const Bytes roRow{ 11,  58,  111, 164, 209, 14,  62,  115, 168, 210, 18,  65,  119, 171, 211,
			   21,  69,  123, 174, 212, 24,  72,  127, 178, 213, 28,  75,  131, 181, 213,
			   31,  79,  135, 185, 214, 35,  82,  139, 188, 215, 38,  86,  142, 192, 216,
			   42,  89,  146, 195, 217, 45,  93,  150, 199, 218, 48,  96 };
	Bytes roImage;
	// The raw image is constant along each row, so after transposing every one of the 46 prepared
	// rows must equal the same expected row.
	for (int row = 0; row < 46; ++row)
		roImage.insert(roImage.end(), roRow.begin(), roRow.end());
	{
		// Raw 64 x 80 is prepared to 57 x 46 with sensor type 19 and 16 samples, as read back
		// below.
		FPAPI_WBFMOHG3FPModule ro{ &adapter, "RO520", 19, 16, 64, 80, 0, 0, 57, 46, 1, 1, 0 };
		ASSERT_EQ(enrolOnce(ro, h(), images, tall), COS_DEV_FP_GOOD_FINGER);
		EXPECT_EQ(algo.enrolGeometry, std::make_pair(57, 46));
		EXPECT_EQ(algo.enrolImage, roImage);
		EXPECT_EQ(algo.sensorType, 19);
		EXPECT_EQ(algo.samples, 16);
	}

	Bytes big(96 * 112);
	for (size_t y = 0; y < 112; ++y)
		for (size_t x = 0; x < 96; ++x)
			big[y * 96 + x] = uint8_t(y * 37 + (x < 5 || x >= 91 ? 100 : 0));
	const Bytes cropRow{ 91,  160, 144, 43,  112, 181, 95,  63,  135, 204, 49,  86,  155, 187, 38,
			     107, 178, 141, 61,  130, 199, 92,  81,  151, 221, 46,  104, 174, 184, 56,
			     125, 194, 136, 79,  148, 217, 89,  99,  169, 227, 52,  123, 192, 181, 74,
			     143, 183, 25,  95,  166, 136, 48,  118, 187, 88,  69,  138 };
	{
		FPAPI_WBFMOHG3FPModule cropped{ &adapter, "RO520", 19, 12, 96, 112, 86, 107, 57, 46, 1, 1, 1 };
		ASSERT_EQ(enrolOnce(cropped, h(), images, big), COS_DEV_FP_GOOD_FINGER);
		EXPECT_EQ(algo.enrolGeometry, std::make_pair(57, 46));
		ASSERT_EQ(algo.enrolImage.size(), 57u * 46u);
		for (size_t row = 0; row < 46; ++row)
			EXPECT_EQ(Bytes(algo.enrolImage.begin() + row * 57, algo.enrolImage.begin() + (row + 1) * 57),
				  cropRow)
				<< row;
		EXPECT_EQ(algo.samples, 12);
	}

	{
		FpModuleSim serialSim{ FpModuleSim::Link::Serial };
		FpImageModel serialImages{ serialSim, nullptr };
		FpSimDevice serialDevice{ serialSim };
		BaseAPIEx_SerialFPModule serial;
		FPAPI_SerialMOH80FPModule eighty{ &serial };
		// The serial 80 module has its own simulator and handle but reaches the same scripted
		// algorithm, and prepares the 64 x 80 image like the RO520 set.
		ASSERT_EQ(enrolOnce(eighty, serialDevice.handle(), serialImages, tall), COS_DEV_FP_GOOD_FINGER);
		EXPECT_EQ(algo.enrolGeometry, std::make_pair(57, 46));
		EXPECT_EQ(algo.enrolImage, roImage);
		EXPECT_EQ(algo.sensorType, 19);
		EXPECT_EQ(algo.samples, 16);
	}
	names = captureNames();
	// Four steps have run so far, each leaving one capture file; three of them are named OK.
	ASSERT_EQ(names.size(), 4u);
	EXPECT_EQ(std::count_if(names.begin(), names.end(),
				[](const std::string &n) { return n.find("_OK.log") != std::string::npos; }),
		  3);

	/* A preparation that fails (a reduction by more than three) ends the
	 * step without a capture file. */
	FPAPI_WBFMOHG3FPModule tooWide{ &adapter, "RE528", 29, 20, 200, 25, 0, 0, 50, 25, 0, 1, 0 };
	EXPECT_EQ(enrolOnce(tooWide, h(), images, Bytes(200 * 25, 1)), COS_ARGUMENTBAD);
	EXPECT_EQ(captureNames().size(), 4u);
}

TEST_F(MOHLifecycle, DeleteStopsAtTheFirstFailure)
{
	// A null list with zero entries deletes every record, and succeeds on an empty store.
	EXPECT_EQ(fp.deleteFP(h(), nullptr, nullptr, 0), COS_OK);
	storeSlot(5);
	storeSlot(7);
	/* A data record cannot name a slot: refused before 7 is touched. */
	std::vector<_COSAPI_FPRecord> records = moctest::indexRecords({ 5, 7 });
	records[0].kind = COSAPI_FPDATA_DATA;
	records[0].data = nullptr;
	EXPECT_EQ(fp.deleteFP(h(), nullptr, records.data(), records.size()), COS_ARGUMENTBAD);
	EXPECT_TRUE(exists(root.templateFile(7)));

	/* Slot 5 that cannot be removed (a directory in its place): the list
	 * stops there, and so does deleting every record. */
	const std::string slot5 = root.templateFile(5);
	ASSERT_EQ(std::remove(slot5.c_str()), 0);
	// A non-empty directory at slot 5's path makes its removal fail.
	ASSERT_EQ(LocalStorage::mkdirs((slot5 + "/x").c_str()), COS_OK);
	records = moctest::indexRecords({ 5, 7 });
	EXPECT_EQ(fp.deleteFP(h(), nullptr, records.data(), records.size()), COS_UNKOWN);
	EXPECT_TRUE(exists(root.templateFile(7)));
	EXPECT_EQ(fp.deleteFP(h(), nullptr, nullptr, 0), COS_UNKOWN);
	EXPECT_TRUE(exists(root.templateFile(7)));

	// With the directory gone, deleting everything removes both slots.
	LocalStorage::rmdirs((slot5 + "/").c_str());
	EXPECT_EQ(fp.deleteFP(h(), nullptr, nullptr, 0), COS_OK);
	EXPECT_FALSE(exists(root.templateFile(5)));
	EXPECT_FALSE(exists(root.templateFile(7)));
}

TEST(MOHResults, AlgorithmResultsBecomeLibraryCodes)
{
	// Each code in a row maps to that row's library code; the last row, which includes 5000, maps
	// to COS_UNKOWN.
	const std::vector<std::pair<std::vector<int>, COSRet>> table = {
		{ { 0, 2, 101, 103 }, COS_OK },
		{ { 1, 4 }, COS_DEV_FP_GOOD_FINGER },
		{ { 3, 5, 6, 7, -7, -8, -1004 }, COS_DEV_FP_REDUNDANT },
		{ { 104, 405, 406, -3, -9, -1020, -1024 }, COS_DEV_FP_COMMON_ERROR },
		{ { 407, -1015, -1017 }, COS_CONNECT_FAIL },
		{ { 408, -1007, -1008, -1010, -1012, -1018, -1025 }, COS_IN_DATA_INVALID },
		{ { -1028, -1029, -1030, -1888, -1889 }, COS_ARGUMENTBAD },
		{ { -1021, -1027 }, COS_CRYPTO_FAIL },
		{ { -1022, -1023, -1026 }, COS_DEV_STATE_INVALID },
		{ { -2, -1003, -1019 }, COS_DEV_FP_NO_FINGER },
		{ { -1013 }, COS_PERMISSION_INVALID },
		{ { -4, -1009 }, COS_HOST_MEMORY },
		{ { -1, -1002 }, COS_DEV_FP_BAD_IMAGE },
		{ { -1001 }, COS_DEV_TIMEOUT },
		{ { -1000, 8, 102, 105, -5, -6, -1005, -1006, -1011, -1014, -1016, 5000 }, COS_UNKOWN },
	};
	for (const auto &row : table)
		for (int code : row.first)
			EXPECT_EQ(FPAPI_MOHG3Module::zedi_ret_convert(code), row.second) << code;
	/* Without a system root the fixed paths stand as they are. */
	EXPECT_EQ(FPAPI_MOHG3Module::getBMPSoragePath(nullptr), "/etc/kvbiometric//TMP/");
	EXPECT_EQ(FPAPI_MOHG3Module::getStoragePath(), "/etc/kvfingers/com.korvenith.tq38wn/");
}

/* The real algorithm, started by a module, holds the match-prediction
 * table the module handed over (table 2101). */
TEST(MOHRealAlgorithm, StartHandsTheMatchTableOver)
{
	cosapi::test::FakeClock clock;
	HostRoot root;
	FpModuleSim sim{ FpModuleSim::Link::Usb };
	FpImageModel images{ sim, nullptr };
	FpSimDevice device{ sim };
	BaseAPIEx_WBFKey adapter;
	FPAPI_WBFMOHG3FPModule fp{ &adapter, "RE528", 29, 20, 120, 25, 0, 0, 120, 25, 0, 0, 0 };
	images.present({});
	const _COSAPI_VerifyFPMessage m = verifySlots(1, 1);
	// The real algorithm is started here because no scripted one is installed.
	ASSERT_EQ(fp.verifyFP(device.handle(), nullptr, &m), COS_OK);
	// The start has to have set the global options, and their match-weight pointer must be the
	// module's table.
	ASSERT_NE(g_opt, nullptr);
	EXPECT_EQ(g_opt->opt_match_weights, &WGT_IMAGE_MATCH_PREDICT);
	EXPECT_EQ(fp.abortFP(device.handle(), nullptr), COS_OK);
}

/* The operations every image-module class shares, on each member. */
struct Member {
	// The fields, as the test reads them: serial picks the link, kind4 says whether image kind 4
	// is supported, params whether sensor parameters are supported, and callerCalibrate whether
	// calibration takes the caller's timeout instead of 5000 ms.
	const char *name;
	bool serial;
	bool kind4;
	bool params;
	bool callerCalibrate;
	// Builds the member on whichever of the two adapters it uses; the other is ignored.
	std::function<std::unique_ptr<FPAPI>(BaseAPIEx_WBFKey *, BaseAPIEx_SerialFPModule *)> make;
};

/* One image module on the simulator, on a member's link, with both
 * transports' adapters. */
struct ImageRig {
	// sim is declared first so it is built before images and device, which refer to it.
	explicit ImageRig(bool serialLink)
		: sim{ serialLink ? FpModuleSim::Link::Serial : FpModuleSim::Link::Usb }
	{
	}
	FpModuleSim sim;
	FpImageModel images{ sim, nullptr };
	FpSimDevice device{ sim };
	BaseAPIEx_WBFKey wbf;
	BaseAPIEx_SerialFPModule serial;
};

std::vector<Member> members()
{
	using W = BaseAPIEx_WBFKey;
	using S = BaseAPIEx_SerialFPModule;
	return {
		{ "SerialMOH", true, true, true, false, [](W *, S *s) { return std::unique_ptr<FPAPI>(new FPAPI_SerialMOHFPModule(s)); } },
		{ "WBFMOH", false, true, true, false, [](W *w, S *) { return std::unique_ptr<FPAPI>(new FPAPI_WBFMOHFPModule(w, 1)); } },
		{ "WBFMOH96", false, true, true, false, [](W *w, S *) { return std::unique_ptr<FPAPI>(new FPAPI_WBFMOH96FPModule(w)); } },
		{ "WBFMOH160", false, true, true, false, [](W *w, S *) { return std::unique_ptr<FPAPI>(new FPAPI_WBFMOH160FPModule(w)); } },
		{ "SerialMOS", true, false, false, false, [](W *, S *s) { return std::unique_ptr<FPAPI>(new FPAPI_SerialMOSFPModule(s)); } },
		{ "WBFMOS", false, false, false, false, [](W *w, S *) { return std::unique_ptr<FPAPI>(new FPAPI_WBFMOSFPModule(w)); } },
		{ "SerialBIOS", true, false, false, true, [](W *, S *s) { return std::unique_ptr<FPAPI>(new FPAPI_SerialBIOSFPModule(s)); } },
		{ "SerialMOH80", true, true, true, false, [](W *, S *s) { return std::unique_ptr<FPAPI>(new FPAPI_SerialMOH80FPModule(s)); } },
		{ "SerialMOHG3", true, true, true, false, [](W *, S *s) { return std::unique_ptr<FPAPI>(new FPAPI_SerialMOHG3FPModule(s, "RE528", 29, 20, 120, 25, 0, 0, 120, 25, 0, 0, 0)); } },
		{ "WBFMOHG3", false, true, true, false, [](W *w, S *) { return std::unique_ptr<FPAPI>(new FPAPI_WBFMOHG3FPModule(w, "RE528", 29, 20, 120, 25, 0, 0, 120, 25, 0, 0, 0)); } },
	};
}

TEST(ImageModuleMembers, ImagesCalibrationAbortAndSensorParameters)
{
	HostRoot root;
	for (const Member &member : members()) {
		SCOPED_TRACE(member.name);
		cosapi::test::FakeClock clock;
		ImageRig rig(member.serial);
		std::unique_ptr<FPAPI> api = member.make(&rig.wbf, &rig.serial);
		void *h = rig.device.handle();
		const Bytes sensor{ 1, 2, 3, 4, 5 };
		rig.images.setSensorImage(sensor);

		auto last = [&](uint8_t command) {
			FpRequest found;
			for (const FpRequest &r : rig.sim.requests())
				if (r.command == command)
					found = r;
			return found;
		};

		size_t length = 0;
		// Kind 9 with nothing to fill is refused. Kind 3 is refused without sending anything, as
		// the unchanged request count shows.
		EXPECT_EQ(api->getSensorImage(h, nullptr, 9, nullptr, nullptr), COS_ARGUMENTBAD);
		const size_t before = rig.sim.requests().size();
		EXPECT_EQ(api->getSensorImage(h, nullptr, 3, nullptr, &length), COS_NOT_SUPPORTED);
		EXPECT_EQ(rig.sim.requests().size(), before);
		EXPECT_EQ(api->getSensorImage(h, nullptr, 4, nullptr, &length),
			  member.kind4 ? COS_OK : COS_NOT_SUPPORTED);
		if (member.kind4) {
			EXPECT_EQ(last(0x22).body, (Bytes{ 0x22, 0x00 }));
		}
		length = 0;
		// Kind 1 with a null buffer only reports the length.
		ASSERT_EQ(api->getSensorImage(h, nullptr, 1, nullptr, &length), COS_OK);
		EXPECT_EQ(length, sensor.size());
		/* Without a caller's context: a copy with the flag and 60 s. */
		EXPECT_TRUE(last(0x44).hasTimeout);
		EXPECT_EQ(last(0x44).timeoutMs, 60000u);
		EXPECT_EQ(last(0x44).body, (Bytes{ 0x44 }));
		Bytes buf(sensor.size());
		// A buffer one byte short gives COS_BUFFER_TOO_SMALL and leaves length as the caller set
		// it. Kinds 0, 1 and 2 go out as commands 0x43, 0x44 and 0x45.
		length = sensor.size() - 1;
		EXPECT_EQ(api->getSensorImage(h, nullptr, 0, buf.data(), &length), COS_BUFFER_TOO_SMALL);
		EXPECT_EQ(length, sensor.size() - 1);
		EXPECT_EQ(last(0x43).body, (Bytes{ 0x43 }));
		length = sensor.size();
		EXPECT_EQ(api->getSensorImage(h, nullptr, 2, buf.data(), &length), COS_OK);
		EXPECT_EQ(buf, sensor);
		EXPECT_EQ(last(0x45).body, (Bytes{ 0x45 }));

		_cosDeviceContext caller{};
		caller.hasTimeout = 1;
		caller.timeout = 250;
		EXPECT_EQ(api->calibrateFP(h, &caller), COS_OK);
		// Abort keeps its own 1000 ms whatever the caller passes.
		EXPECT_EQ(last(0x40).timeoutMs, member.callerCalibrate ? 250u : 5000u);
		EXPECT_EQ(api->abortFP(h, &caller), COS_OK);
		EXPECT_EQ(last(0xF2).timeoutMs, 1000u);

		// param0 of 0x1FF goes out as the single byte 0xFF, after 0x47 and before 2 and 3; the
		// body is padded with zeros to 17 bytes.
		_COSAPI_FPSensorParam p{ 0x1FF, 2, 3 };
		if (!member.params) {
			EXPECT_EQ(api->setFPSensorParam(h, nullptr, &p), COS_NOT_SUPPORTED);
			EXPECT_EQ(api->getFPSensorParam(h, nullptr, &p), COS_NOT_SUPPORTED);
			continue;
		}
		EXPECT_EQ(api->setFPSensorParam(h, nullptr, nullptr), COS_ARGUMENTBAD);
		ASSERT_EQ(api->setFPSensorParam(h, &caller, &p), COS_OK);
		Bytes expected{ 0x47, 0xFF, 0x02, 0x03 };
		expected.resize(17, 0);
		EXPECT_EQ(last(0x47).body, expected);
		EXPECT_EQ(last(0x47).timeoutMs, 250u);
		// The first scripted reply fills the three parameters from its first three bytes (0x80, 1,
		// 0). The two-byte second reply is refused as invalid, and got keeps its earlier values.
		rig.sim.script(0x46, { FpReply::ok({ 0x80, 0x01, 0x00, 0x77 }), FpReply::ok({ 1, 2 }) });
		_COSAPI_FPSensorParam got{ 7, 7, 7 };
		ASSERT_EQ(api->getFPSensorParam(h, &caller, &got), COS_OK);
		EXPECT_EQ(last(0x46).timeoutMs, 250u);
		EXPECT_EQ(got.param0, 128u);
		EXPECT_EQ(got.param1, 1u);
		EXPECT_EQ(got.param2, 0u);
		EXPECT_EQ(api->getFPSensorParam(h, nullptr, &got), COS_RECEIVE_DATA_INVALID);
		EXPECT_EQ(got.param0, 128u);
	}
}

/* Every command of an image module travels on the channel the device API
 * armed on its transport. */
TEST(ImageModuleMembers, CommandsTravelOnTheArmedChannel)
{
	HostRoot root;
	// The simulator and both adapters share the same SM4-CBC key and IV, so whichever transport a
	// member uses, its requests are read as encrypted.
	const Bytes key(16, 0x3C), iv(16, 0x5A);
	for (const Member &member : members()) {
		SCOPED_TRACE(member.name);
		cosapi::test::FakeClock clock;
		ImageRig rig(member.serial);
		rig.sim.setChannelKey(key, iv);
		for (CmdCryptParam *channel :
		     { &rig.wbf.getChannelCryptParam(), &rig.serial.getChannelCryptParam() })
			channel->setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, key.data(), key.size(),
					    iv.data(), iv.size());
		rig.wbf.setActiveCryptParam(&rig.wbf.getChannelCryptParam());
		rig.serial.setActiveCryptParam(&rig.serial.getChannelCryptParam());
		std::unique_ptr<FPAPI> api = member.make(&rig.wbf, &rig.serial);
		rig.images.setSensorImage(Bytes{ 9, 8, 7 });
		size_t length = 0;
		EXPECT_EQ(api->calibrateFP(rig.device.handle(), nullptr), COS_OK);
		EXPECT_EQ(api->getSensorImage(rig.device.handle(), nullptr, 0, nullptr, &length), COS_OK);
		EXPECT_EQ(length, 3u);
		EXPECT_EQ(api->abortFP(rig.device.handle(), nullptr), COS_OK);
		// Exactly three requests, for calibration, the image and the abort, all of them encrypted.
		ASSERT_EQ(rig.sim.requests().size(), 3u);
		for (const FpRequest &r : rig.sim.requests())
			EXPECT_TRUE(r.encrypted) << std::hex << int(r.command);
	}
}

/* The frame command of the four members that have it: the value byte as
 * its data, 4000 ms, the frame handed out as the module sent it. */
TEST(ImageModuleMembers, FramesCarryTheValueByte)
{
	cosapi::test::FakeClock clock;
	using W = BaseAPIEx_WBFKey;
	using S = BaseAPIEx_SerialFPModule;
	using FrameCall = std::function<COSRet(W *, S *, void *, uint8_t, unsigned char *, size_t *)>;
	struct FrameMember {
		const char *name;
		bool serial;
		FrameCall frame;
	};
	const std::vector<FrameMember> frameMembers = {
		{ "SerialMOH", true,
		  [](W *, S *s, void *h, uint8_t v, unsigned char *b, size_t *l) {
			  // Each call builds a new module on the adapter it was given.
			  return FPAPI_SerialMOHFPModule(s, 0).captureFrame(h, nullptr, v, b, l);
		  } },
		{ "WBFMOH", false,
		  [](W *w, S *, void *h, uint8_t v, unsigned char *b, size_t *l) {
			  return FPAPI_WBFMOHFPModule(w, 0).captureFrame(h, nullptr, v, b, l);
		  } },
		{ "WBFMOH96", false,
		  [](W *w, S *, void *h, uint8_t v, unsigned char *b, size_t *l) {
			  return FPAPI_WBFMOH96FPModule(w).captureFrame(h, nullptr, v, b, l);
		  } },
		{ "WBFMOH160", false,
		  [](W *w, S *, void *h, uint8_t v, unsigned char *b, size_t *l) {
			  return FPAPI_WBFMOH160FPModule(w).captureFrame(h, nullptr, v, b, l);
		  } },
	};
	for (const FrameMember &member : frameMembers) {
		SCOPED_TRACE(member.name);
		ImageRig rig(member.serial);
		const Bytes frame{ 4, 5, 6, 7 };
		rig.images.setSensorImage(frame);
		size_t length = 0;
		// With no length to report into, the call is refused as a bad argument.
		EXPECT_EQ(member.frame(&rig.wbf, &rig.serial, rig.device.handle(), 0x5A, nullptr, nullptr),
			  COS_ARGUMENTBAD);
		ASSERT_EQ(member.frame(&rig.wbf, &rig.serial, rig.device.handle(), 0x5A, nullptr, &length),
			  COS_OK);
		EXPECT_EQ(length, 4u);
		ASSERT_FALSE(rig.sim.requests().empty());
		// The value byte 0x5A follows command 0x22, and the fetch waits 4000 ms.
		EXPECT_EQ(rig.sim.requests().back().body, (Bytes{ 0x22, 0x5A }));
		EXPECT_EQ(rig.sim.requests().back().timeoutMs, 4000u);
		Bytes out(4, 0);
		// A three-byte buffer for a four-byte frame is too small, and length is left as it was.
		length = 3;
		EXPECT_EQ(member.frame(&rig.wbf, &rig.serial, rig.device.handle(), 1, out.data(), &length),
			  COS_BUFFER_TOO_SMALL);
		EXPECT_EQ(length, 3u);
		length = 4;
		ASSERT_EQ(member.frame(&rig.wbf, &rig.serial, rig.device.handle(), 1, out.data(), &length),
			  COS_OK);
		EXPECT_EQ(out, frame);
	}
}

TEST(ImageModuleMembers, MissingTransportIsRefusedFirst)
{
	FPAPI_WBFMOSFPModule api(nullptr);
	size_t length = 0;
	// With no transport, image and calibration calls fail with COS_BASEAPI_INVALID even with null
	// arguments, while enrollImage reports COS_NOT_SUPPORTED.
	EXPECT_EQ(api.getSensorImage(nullptr, nullptr, 0, nullptr, &length), COS_BASEAPI_INVALID);
	EXPECT_EQ(api.calibrateFP(nullptr, nullptr), COS_BASEAPI_INVALID);
	EXPECT_EQ(api.enrollImage(nullptr, nullptr), COS_NOT_SUPPORTED);
}

} /* namespace */
