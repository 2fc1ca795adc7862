/*
 * Drives a fingerprint image module whose matching runs on the host. Start calls send a
 * capture-start command, and each state call fetches one image, prepares it with preProcessImage,
 * then gives it to the process-wide HostAlgorithm for one enrolment step or a match against every
 * candidate. initAlgorithm and uninitAlgorithm bracket the algorithm, and the state calls rely on
 * ready_ plus enrollContext_ or candidates_ having been set by the matching start. Templates are
 * MOHRecord entries in store_, keyed by slot index. Algorithm codes pass through zedi_ret_convert,
 * and enrollPollAgain and the waiting codes decide whether a state call keeps the operation alive
 * or aborts it.
 */
#include "COSAPI/FingerprintAPI/FPAPI_MOHG3Module.h"

#include <cstring>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "COSAPI/FingerprintAPI/HostAlgorithm.h"
#include "COSAPI/FingerprintAPI/ImageModuleWire.h"
#include "COSAPI/HostStore/LocalStorage_BMP.h"
#include "COSAPI/HostStore/LocalStorage_MOH.h"

using namespace cosapi::imagewire;

namespace {

// Keys passed to setEnrollContext in enrollFP: the first takes the sensor set's sample count, the
// second is set to 1.
constexpr int kEnrollKeySamples = 1215;
constexpr int kEnrollKeyRedundant = 1229;
constexpr const char *kDecisionFile = "dec_data.bin";

// Codes after which an enrolment state call leaves the operation running so the caller polls
// again; endEnrollStep aborts on anything else, errors included.
bool enrollPollAgain(COSRet ret)
{
	switch (ret) {
	case COS_DEV_WAITING:
	case COS_DEV_FP_NO_FINGER:
	case COS_DEV_FP_NOT_FULL_FINGER:
	case COS_DEV_FP_BAD_IMAGE:
	case COS_DEV_FP_REDUNDANT:
	case COS_DEV_FP_GOOD_FINGER:
	case COS_DEV_FP_WAIT_FINGEROFF:
	case COS_DEV_FP_NOT_FULL_FINGER_ACCEPT:
	case COS_DEV_FP_SIMILAR:
	case COS_DEV_FP_MULTI_FINGER:
		return true;
	default:
		return false;
	}
}

} /* namespace */

// Copies the arguments into a MOHSensorSet; a null dirName becomes an empty string, and each byte
// flag becomes true when non-zero.
MOHSensorSet FPAPI_MOHG3Module::g3Set(const char *dirName, uint32_t sensorType, uint64_t enrollSamples,
					   uint64_t rawW, uint64_t rawH, uint64_t cropW, uint64_t cropH, uint64_t outW,
					   uint64_t outH, uint8_t rotate, uint8_t rescale, uint8_t crop)
{
	MOHSensorSet s;
	s.dirName = dirName ? dirName : "";
	s.sensorType = sensorType;
	s.enrollSamples = enrollSamples;
	s.rawW = rawW;
	s.rawH = rawH;
	s.cropW = cropW;
	s.cropH = cropH;
	s.outW = outW;
	s.outH = outH;
	s.rotate = rotate != 0;
	s.rescale = rescale != 0;
	s.crop = crop != 0;
	return s;
}

// Example: dirName "abc" gives the sysPath result followed by "/abc/"; a null dirName leaves an
// empty segment between two slashes.
std::string FPAPI_MOHG3Module::g3DecisionDir(const char *dirName)
{
	return cosapi::seam::sysPath("/etc/kvfingeralg/") + "/" + (dirName ? dirName : "") + "/";
}

// Each store is built from a fixed path: store_ for templates, and enrollImages_ and verifyImages_
// for prepared captures under the "enroll" and "verify" subdirectories.
FPAPI_MOHG3Module::FPAPI_MOHG3Module(std::unique_ptr<ImageModuleLink> link,
				     const MOHSensorSet &set, const std::string &decisionDir)
	: FPAPI_ImageModule(std::move(link), Profile()), set_(set), decisionDir_(decisionDir),
	  store_(new LocalStorage_MOH(getStoragePath())),
	  enrollImages_(new LocalStorage_BMP(getBMPSoragePath("enroll"))),
	  verifyImages_(new LocalStorage_BMP(getBMPSoragePath("verify")))
{
}

// Algorithm state is dropped without saving decision data, so destroying the module mid-enrolment
// leaves the decision file as it was; candidate records are then freed.
FPAPI_MOHG3Module::~FPAPI_MOHG3Module()
{
	marker_.reset();
	uninitAlgorithm(false);
	freeVerifyRecords();
}

std::string FPAPI_MOHG3Module::getStoragePath()
{
	return cosapi::seam::sysPath("/etc/kvfingers/com.korvenith.tq38wn/");
}

std::string FPAPI_MOHG3Module::getBMPSoragePath(const char *name)
{
	return cosapi::seam::sysPath("/etc/kvbiometric/") + "/" + (name ? name : "TMP") + "/";
}

// Codes mapped to COS_OK mean a step finished. Codes mapped to poll-again results, such as 1 to
// COS_DEV_FP_GOOD_FINGER or -2 to COS_DEV_FP_NO_FINGER, keep an enrolment running through
// enrollPollAgain. Any unlisted code becomes COS_UNKOWN, which ends it.
COSRet FPAPI_MOHG3Module::zedi_ret_convert(int code)
{
	switch (code) {
	case 0: case 2: case 101: case 103:
		return COS_OK;
	case 1: case 4:
		return COS_DEV_FP_GOOD_FINGER;
	case 3: case 5: case 6: case 7: case -7: case -8: case -1004:
		return COS_DEV_FP_REDUNDANT;
	case 104: case 405: case 406: case -3: case -9: case -1020: case -1024:
		return COS_DEV_FP_COMMON_ERROR;
	case 407: case -1015: case -1017:
		return COS_CONNECT_FAIL;
	case 408: case -1007: case -1008: case -1010: case -1012: case -1018: case -1025:
		return COS_IN_DATA_INVALID;
	case -1028: case -1029: case -1030: case -1888: case -1889:
		return COS_ARGUMENTBAD;
	case -1021: case -1027:
		return COS_CRYPTO_FAIL;
	case -1022: case -1023: case -1026:
		return COS_DEV_STATE_INVALID;
	case -2: case -1003: case -1019:
		return COS_DEV_FP_NO_FINGER;
	case -1013:
		return COS_PERMISSION_INVALID;
	case -4: case -1009:
		return COS_HOST_MEMORY;
	case -1: case -1002:
		return COS_DEV_FP_BAD_IMAGE;
	case -1001:
		return COS_DEV_TIMEOUT;
	default:
		return COS_UNKOWN;
	}
}

COSRet FPAPI_MOHG3Module::readDecisionData(std::vector<uint8_t> &out) const
{
	const std::string path = decisionDir_ + kDecisionFile;
	size_t size = 0;
	// The first call passes no buffer and only learns the file size, so a file of the wrong size
	// is refused before it is read.
	COSRet ret = LocalStorage::readFile(path.c_str(), nullptr, &size);
	// A missing file gives 64 zero bytes, so the algorithm can still initialise for a sensor that
	// has never saved decision data.
	if (ret == COS_FILE_NOT_FOUND) {
		out.assign(kDecisionBytes, 0);
		return COS_OK;
	}
	if (ret != COS_OK)
		return ret;
	if (size != kDecisionBytes)
		return COS_IN_DATA_INVALID;
	std::vector<uint8_t> bytes;
	ret = LocalStorage::readFile(path, bytes);
	if (ret != COS_OK)
		return ret;
	// The bytes actually read must also be 64 long; out is replaced only on success and keeps its
	// old contents on every failure.
	if (bytes.size() != kDecisionBytes)
		return COS_IN_DATA_INVALID;
	out.swap(bytes);
	return COS_OK;
}

COSRet FPAPI_MOHG3Module::writeDecisionData(const std::vector<uint8_t> &data) const
{
	// The sensor's directory is created first, so the first save on a fresh system has somewhere
	// to go.
	COSRet ret = LocalStorage::mkdirs(decisionDir_.c_str());
	if (ret != COS_OK)
		return ret;
	return LocalStorage::writeFile((decisionDir_ + kDecisionFile).c_str(), data.data(),
				       data.size());
}

// The algorithm is initialised only while ready_ is false, and stays so until uninitAlgorithm
// clears it; an enrolment context is opened only when enrol is set and none is open.
COSRet FPAPI_MOHG3Module::initAlgorithm(bool enrol)
{
	HostAlgorithm &algo = HostAlgorithm::current();
	if (!ready_) {
		std::vector<uint8_t> decision;
		COSRet ret = readDecisionData(decision);
		if (ret != COS_OK)
			return ret;
		ret = zedi_ret_convert(algo.initializeBySensor(decision.data(), int(decision.size()),
								int(set_.sensorType)));
		// If the match table fails to load, the algorithm is uninitialised into a scratch buffer
		// whose contents are discarded, so a failed start does not leave it initialised while
		// ready_ is false.
		if (ret == COS_OK) {
			ret = zedi_ret_convert(algo.loadMatchTable());
			if (ret != COS_OK) {
				uint8_t scratch[kDecisionBytes];
				algo.uninitialize(scratch, int(sizeof(scratch)));
			}
		}
		if (ret != COS_OK)
			return ret;
		// The decision data is kept only after both initialisation steps succeed.
		decision_.swap(decision);
		ready_ = true;
	}
	if (enrol && !enrollContext_) {
		enrollContext_ = algo.enrollInit();
		// A null context from enrollInit is reported as a library init failure; ready_ stays true
		// until the next uninitAlgorithm.
		if (!enrollContext_)
			return COS_3RD_LIB_INIT_FAIL;
	}
	return COS_OK;
}

// The enrolment context is closed before the algorithm itself. The 64-byte buffer handed to
// uninitialize is what gets written to the decision file when save is set.
void FPAPI_MOHG3Module::uninitAlgorithm(bool save)
{
	HostAlgorithm &algo = HostAlgorithm::current();
	if (enrollContext_) {
		algo.enrollUninit(enrollContext_);
		enrollContext_ = nullptr;
	}
	if (ready_) {
		decision_.resize(kDecisionBytes);
		algo.uninitialize(decision_.data(), int(decision_.size()));
		if (save)
			writeDecisionData(decision_);
		decision_.clear();
		ready_ = false;
	}
}

// Drops algorithm state and any enrolment context without writing the decision file.
void FPAPI_MOHG3Module::beforeAbort()
{
	uninitAlgorithm(false);
}

void FPAPI_MOHG3Module::freeVerifyRecords()
{
	for (_COSAPI_FPRecord &r : candidates_)
		COSAPI_FreeFPRecord(&r);
	candidates_.clear();
}

COSRet FPAPI_MOHG3Module::preProcessImage(bool enrol, std::vector<uint8_t> &image)
{
	// Only the first rawW*rawH bytes are used. Example: raw 10x8 uses 80 bytes; crop 8x6 leaves 48
	// bytes at 8x6; rotate swaps this to 6x8; rescale then yields outW*outH.
	const size_t raw = size_t(set_.rawW * set_.rawH);
	const size_t out = size_t(set_.outW * set_.outH);
	// A zero raw or output size, or an image shorter than the raw frame, is refused before
	// anything is copied.
	if (!raw || !out || image.size() < raw)
		return COS_RECEIVE_DATA_INVALID;
	std::vector<uint8_t> work(image.begin(), image.begin() + raw);
	size_t w = size_t(set_.rawW), h = size_t(set_.rawH);
	COSRet name = COS_UNKOWN;
	// Cropping is skipped when the raw frame is smaller than the crop size in either direction.
	if (set_.crop && w >= set_.cropW && h >= set_.cropH) {
		std::vector<uint8_t> next(size_t(set_.cropW * set_.cropH));
		COSRet ret = LocalStorage_BMP::crop_image(work.data(), next.data(), w, h,
							  size_t(set_.cropW), size_t(set_.cropH));
		if (ret != COS_OK)
			return ret;
		work.swap(next);
		w = size_t(set_.cropW);
		h = size_t(set_.cropH);
		name = COS_OK;
	}
	if (set_.rotate) {
		std::vector<uint8_t> next(w * h);
		COSRet ret = LocalStorage_BMP::rotateBmp(w, h, work.data(), next.data());
		if (ret != COS_OK)
			return ret;
		work.swap(next);
		// Rotation swaps width and height, so rescale reads the transposed size.
		std::swap(w, h);
		name = COS_OK;
	}
	if (set_.rescale) {
		std::vector<uint8_t> next(out);
		COSRet ret = LocalStorage_BMP::resaleBmp(w, h, work.data(), size_t(set_.outW),
							 size_t(set_.outH), next.data());
		if (ret != COS_OK)
			return ret;
		work.swap(next);
		w = size_t(set_.outW);
		h = size_t(set_.outH);
		name = COS_OK;
	}
	// With rescale off, the frame after crop and rotate must hold at least outW*outH bytes; any
	// extra bytes are cut off.
	if (work.size() < out)
		return COS_IN_DATA_INVALID;
	work.resize(out);
	// The enrol flag picks the capture store; the write's result does not change the return value.
	LocalStorage_BMP &captures = enrol ? *enrollImages_ : *verifyImages_;
	captures.writeBmpWithRetString(name, size_t(set_.outW), size_t(set_.outH), work.data(), true);
	// image receives the prepared outW*outH frame only on success; on any failure it is left as
	// fetched.
	image.swap(work);
	return COS_OK;
}

COSRet FPAPI_MOHG3Module::enrollFP(void *handle, void *context,
				   const _COSAPI_EnrollFPMessage *message)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	// Only index targets are accepted, because the finished template is written to that slot
	// number.
	if (!message || message->target.kind != COSAPI_FPDATA_INDEX)
		return COS_ARGUMENTBAD;
	// Kept for getEnrollFPState, which writes the finished template to this slot.
	enrollSlot_ = message->target.index;
	uninitAlgorithm(false);
	ret = initAlgorithm(true);
	if (ret != COS_OK)
		return ret;
	HostAlgorithm &algo = HostAlgorithm::current();
	// A failure here returns without aborting capture, and the algorithm stays initialised until
	// the next start or abort.
	ret = zedi_ret_convert(
		algo.setEnrollContext(enrollContext_, kEnrollKeySamples, int(set_.enrollSamples)));
	if (ret != COS_OK)
		return ret;
	ret = zedi_ret_convert(algo.setEnrollContext(enrollContext_, kEnrollKeyRedundant, 1));
	if (ret != COS_OK)
		return ret;
	const uint8_t arg = kCaptureStartArg;
	// The capture-start command carries one argument byte and expects no reply data.
	return run(handle, static_cast<const _cosDeviceContext *>(context), kCmdCaptureStart, &arg, 1,
		   nullptr);
}

COSRet FPAPI_MOHG3Module::endEnrollStep(void *handle, const _cosDeviceContext *context,
					COSRet ret)
{
	// COS_OK never reaches here, because the finished path in getEnrollFPState saves and aborts on
	// its own.
	if (!enrollPollAgain(ret)) {
		uninitAlgorithm(false);
		abortFP(handle, const_cast<_cosDeviceContext *>(context));
	}
	return ret;
}

COSRet FPAPI_MOHG3Module::getEnrollFPState(void *handle, void *context,
					   const _COSAPI_GetFPStatusParam *, _COSAPI_FPRecord *record)
{
	const _cosDeviceContext *caller = static_cast<const _cosDeviceContext *>(context);
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return endEnrollStep(handle, caller, ret);
	// Without a prior enrollFP there is no enrolment context, so the operation is ended.
	if (!ready_ || !enrollContext_)
		return endEnrollStep(handle, caller, COS_DEV_STATE_INVALID);
	_cosDeviceContext local;
	// local may back ctx, so it must live for the whole call; the later abort paths use ctx.
	const _cosDeviceContext *ctx = timed(context, kFetchMs, local);
	std::vector<uint8_t> image;
	ret = run(handle, ctx, kCmdFetchImage, nullptr, 0, &image);
	if (ret == COS_OK)
		ret = preProcessImage(true, image);
	if (ret != COS_OK)
		return endEnrollStep(handle, ctx, ret);
	HostAlgorithm &algo = HostAlgorithm::current();
	int percentage = 0;
	// Only a code mapped to COS_OK means the enrolment is complete. Good, redundant or
	// missing-finger codes pass through endEnrollStep and keep polling; percentage is not used.
	ret = zedi_ret_convert(algo.enrollEx(image.data(), int(set_.outW), int(set_.outH),
					     enrollContext_, &percentage));
	if (ret != COS_OK)
		return endEnrollStep(handle, ctx, ret);
	int length = 0;
	// The template is read from the context only after enrollEx completes; an empty one ends the
	// enrolment.
	const uint8_t *templ = algo.enrollTemplate(enrollContext_, &length);
	if (!templ || length <= 0)
		return endEnrollStep(handle, ctx, COS_DEV_DATA_NOT_FOUND);
	std::unique_ptr<MOHRecord> stored;
	ret = MOHRecord::create(templ, size_t(length), stored);
	if (ret == COS_OK)
		ret = store_->writeRecord(enrollSlot_, *stored);
	// A fresh template clears both log-once markers for the slot, so later failures are reported
	// again.
	if (ret == COS_OK) {
		unreadableSlots_.erase(enrollSlot_);
		unsavedSlots_.erase(enrollSlot_);
	}
	if (ret == COS_OK && record)
		ret = COSAPI_InitFPRecord_Index(record, enrollSlot_);
	if (ret != COS_OK)
		return endEnrollStep(handle, ctx, ret);
	// Only a finished enrolment saves the decision data; capture is then aborted because the
	// operation is over.
	uninitAlgorithm(true);
	abortFP(handle, const_cast<_cosDeviceContext *>(ctx));
	return COS_OK;
}

COSRet FPAPI_MOHG3Module::verifyFP(void *handle, void *context,
				   const _COSAPI_VerifyFPMessage *message)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!message)
		return COS_ARGUMENTBAD;
	uninitAlgorithm(false);
	ret = initAlgorithm(false);
	if (ret != COS_OK)
		return ret;
	freeVerifyRecords();
	// VERIFY_ONE with an index record takes param as a count of consecutive slots from that index;
	// for example, first 5 and count 3 give slots 5, 6 and 7.
	if (message->kind == COSAPI_VERIFY_ONE && message->record.kind == COSAPI_FPDATA_INDEX) {
		const uint64_t first = message->record.index, count = message->param;
		// The second test catches wrap-around: first 2^64-1 with count 2 sums to 1, which is below
		// first. A count of 0 passes but leaves no candidates, and getVerifyFPState then reports
		// COS_DEV_STATE_INVALID.
		if (count > kMaxCandidates || first + count < first)
			return COS_ARGUMENTBAD;
		candidates_.resize(size_t(count));
		for (uint64_t i = 0; i < count; ++i) {
			COSAPI_InitFPRecord(&candidates_[size_t(i)]);
			COSAPI_InitFPRecord_Index(&candidates_[size_t(i)], first + i);
		}
	} else if (message->kind == COSAPI_VERIFY_LIST && message->list.records) {
		const uint64_t count = message->list.count;
		if (count > kMaxCandidates)
			return COS_ARGUMENTBAD;
		candidates_.resize(size_t(count));
		for (uint64_t i = 0; i < count; ++i) {
			COSAPI_InitFPRecord(&candidates_[size_t(i)]);
			// On a copy failure, every record copied so far is freed before returning.
			ret = COSAPI_CopyFPRecord(&candidates_[size_t(i)], &message->list.records[i]);
			if (ret != COS_OK) {
				freeVerifyRecords();
				return ret;
			}
		}
	} else {
		return COS_ARGUMENTBAD;
	}
	const uint8_t arg = kCaptureStartArg;
	ret = run(handle, static_cast<const _cosDeviceContext *>(context), kCmdCaptureStart, &arg, 1,
		  nullptr);
	if (ret != COS_OK) {
		freeVerifyRecords();
		return ret;
	}
	// Reset so that matching starts only after a fetch has reported COS_DEV_WAITING.
	fingerLifted_ = false;
	return COS_OK;
}

void FPAPI_MOHG3Module::reportUnreadable(const _COSAPI_FPRecord &candidate, COSRet code)
{
	// A non-index record has no slot to key the set, so it is logged on every call.
	if (candidate.kind != COSAPI_FPDATA_INDEX) {
		CommUtil_RecLog(nullptr, 1, __FILE__, __func__, __LINE__,
				"verification candidate of kind %d names no template slot: skipped",
				int(candidate.kind));
		return;
	}
	/* Once per slot until it is written or removed again: every
	 * verification lists it. */
	if (!unreadableSlots_.insert(candidate.index).second)
		return;
	CommUtil_RecLog(nullptr, 1, __FILE__, __func__, __LINE__,
			"template record of slot %llu cannot be read (0x%08x, %s): skipped until it is "
			"enrolled again or deleted",
			static_cast<unsigned long long>(candidate.index), unsigned(code),
			LocalStorage_BMP::getRetString(code));
}

void FPAPI_MOHG3Module::reportUnsaved(const _COSAPI_FPRecord &candidate, COSRet code)
{
	/* Once per slot until a learned template of it is stored again: on a
	 * full disk every verification of that finger comes here. */
	if (code == COS_OK) {
		// A successful save clears the slot, so a later failure is logged again.
		unsavedSlots_.erase(candidate.index);
		return;
	}
	if (!unsavedSlots_.insert(candidate.index).second)
		return;
	CommUtil_RecLog(nullptr, 1, __FILE__, __func__, __LINE__,
			"learned template of slot %llu cannot be stored (0x%08x, %s): the slot keeps "
			"its template",
			static_cast<unsigned long long>(candidate.index), unsigned(code),
			LocalStorage_BMP::getRetString(code));
}

COSRet FPAPI_MOHG3Module::matchCandidate(const _COSAPI_FPRecord &candidate,
					 const std::vector<uint8_t> &image, bool &matched,
					 bool &unreadable, _COSAPI_VerifyFPResult *entry)
{
	matched = false;
	unreadable = false;
	std::unique_ptr<MOHRecord> stored;
	COSRet ret = store_->readRecord(&candidate, stored);
	// An empty template is refused, and so is one too long for the int32 length handed to
	// verifyInit.
	if (ret == COS_OK &&
	    (stored->templateLength() == 0 || stored->templateLength() > size_t(INT32_MAX)))
		ret = COS_IN_DATA_INVALID;
	/* Running out of memory is no fault of the record. */
	if (ret != COS_OK) {
		// Out of memory is returned as an error rather than as unreadable, so the caller stops the
		// loop instead of skipping the candidate.
		unreadable = ret != COS_HOST_MEMORY;
		return ret;
	}
	HostAlgorithm &algo = HostAlgorithm::current();

	// The algorithm gets its own copy of the template as a one-entry list.
	std::vector<uint8_t> templ(stored->templateData(),
				   stored->templateData() + stored->templateLength());
	uint8_t *templates[1] = { templ.data() };
	int32_t lengths[1] = { int32_t(templ.size()) };
	_verify_init_ init{};
	init.templates = templates;
	init.template_lengths = lengths;
	init.template_count = 1;
	ret = zedi_ret_convert(algo.verifyInit(&init));
	if (ret != COS_OK) {
		/* A template the algorithm cannot unpack is as unreadable as a
		 * damaged file. */
		unreadable = ret == COS_IN_DATA_INVALID || ret == COS_CRYPTO_FAIL;
		return ret;
	}

	std::vector<uint8_t> pixels(image);
	std::vector<uint8_t> feature(kFeatureCapacity, 0);
	_extract_info extract{};
	extract.image = pixels.data();
	extract.feature = feature.data();
	extract.width = extract.reserved_width = int32_t(set_.outW);
	extract.height = extract.reserved_height = int32_t(set_.outH);
	extract.feature_capacity = kFeatureCapacity;
	// raw keeps the algorithm's own code, which is handed to verify as caller_value.
	const int raw = algo.extractFeature(&extract);
	ret = zedi_ret_convert(raw);
	// A feature length outside 1..kFeatureCapacity is treated as bad data before probe slices the
	// buffer.
	if (ret == COS_OK && (extract.feature_length <= 0 || extract.feature_length > kFeatureCapacity))
		ret = COS_IN_DATA_INVALID;
	if (ret != COS_OK) {
		// verifyUninit pairs with the successful verifyInit on every path out.
		algo.verifyUninit();
		return ret;
	}

	std::vector<uint8_t> probe(feature.begin(), feature.begin() + extract.feature_length);
	std::vector<uint8_t> updated(kUpdatedCapacity, 0);
	_verify_info_ info{};
	info.probe = probe.data();
	info.updated_template = updated.data();
	info.probe_size = int32_t(probe.size());
	info.caller_value = raw;
	info.matched_finger = -1;
	info.finger_index = -1;
	// Learning is allowed, so verify may return an updated template in updated.
	info.learning_allowed = 1;
	info.queue_finger = -1;
	// A verify code that does not map to COS_OK is a non-match, not an error, so ret stays COS_OK.
	if (zedi_ret_convert(algo.verify(&info)) == COS_OK) {
		matched = true;
		if (entry) {
			entry->value = 0;
			// A failed copy into the caller's entry is returned with matched set, and
			// getVerifyFPState then stops its loop.
			ret = COSAPI_CopyFPRecord(&entry->record, &candidate);
		}
		if (ret == COS_OK && info.template_updated) {
			// An updated length outside 1..kUpdatedCapacity is an error. Otherwise, any failure to
			// build or store the learned record is only logged and the match stands.
			if (info.updated_length <= 0 || info.updated_length > kUpdatedCapacity) {
				ret = COS_IN_DATA_INVALID;
			} else {
				std::unique_ptr<MOHRecord> learned;
				ret = MOHRecord::replaceTemplate(*stored, updated.data(),
								 size_t(info.updated_length), learned);
				const COSRet written =
					ret == COS_OK ? store_->writeRecord(&candidate, *learned) : ret;
				/* The finger matched the record that is still stored:
				 * a learned template that cannot be kept (a full disk)
				 * turns nobody away. */
				reportUnsaved(candidate, written);
				ret = COS_OK;
			}
		}
	}
	algo.verifyUninit();
	return ret;
}

COSRet FPAPI_MOHG3Module::getVerifyFPState(void *handle, void *context,
					   const _COSAPI_GetFPStatusParam *,
					   _COSAPI_VerifyFPResult *results, size_t *count)
{
	// local may back ctx once timed is called, so it lives for the whole call, including the abort
	// at the end.
	_cosDeviceContext local;
	const _cosDeviceContext *ctx = static_cast<const _cosDeviceContext *>(context);
	COSRet ret = checkObjects();
	if (ret == COS_OK && !count)
		ret = COS_ARGUMENTBAD;
	// Without a prior verifyFP, or with an empty candidate list, the operation is ended.
	if (ret == COS_OK && (!ready_ || candidates_.empty()))
		ret = COS_DEV_STATE_INVALID;
	std::vector<uint8_t> image;
	if (ret == COS_OK) {
		ctx = timed(context, kFetchMs, local);
		ret = run(handle, ctx, kCmdFetchImage, nullptr, 0, &image);
		// A wait with no image means no finger is on the sensor, which allows matching of later
		// images.
		if (ret == COS_DEV_WAITING)
			fingerLifted_ = true;
	}
	if (ret == COS_OK)
		ret = preProcessImage(false, image);
	/* A finger still resting from before the start is not matched. */
	if (ret == COS_OK && !fingerLifted_)
		ret = COS_DEV_WAITING;
	if (ret == COS_OK) {
		// Entries are written only while matches is below capacity; with a null results, matches
		// are still counted.
		const size_t capacity = *count;
		size_t matches = 0, readable = 0;
		COSRet firstUnreadable = COS_OK;
		for (const _COSAPI_FPRecord &candidate : candidates_) {
			bool matched = false, unreadable = false;
			_COSAPI_VerifyFPResult *entry =
				results && matches < capacity ? &results[matches] : nullptr;
			ret = matchCandidate(candidate, image, matched, unreadable, entry);
			/* One damaged record must not lock out every finger listed
			 * beside it: it is skipped and the rest are matched. */
			if (unreadable) {
				// The first unreadable code is kept, in case no candidate can be read at all.
				reportUnreadable(candidate, ret);
				if (firstUnreadable == COS_OK)
					firstUnreadable = ret;
				ret = COS_OK;
				continue;
			}
			// Any other error, such as out of memory, ends the loop and with it the verification.
			if (ret != COS_OK)
				break;
			++readable;
			if (matched)
				++matches;
		}
		/* With nothing readable there was no comparison at all: the
		 * store's answer says why. */
		if (ret == COS_OK) {
			// Example: three candidates with one unreadable and two read but unmatched give
			// COS_DEV_FP_COMMON_ERROR; all three unreadable give the first unreadable code.
			if (matches != 0)
				*count = matches;
			else if (readable == 0)
				ret = firstUnreadable;
			else
				ret = COS_DEV_FP_COMMON_ERROR;
		}
	}
	// A missing or partial finger keeps polling rather than ending the verification.
	if (ret == COS_DEV_FP_NO_FINGER || ret == COS_DEV_FP_NOT_FULL_FINGER)
		ret = COS_DEV_WAITING;
	// Every other result, whether a match or a failure, frees the candidates, drops the algorithm
	// unsaved and aborts capture.
	if (ret != COS_DEV_WAITING && ret != COS_DEV_FP_WAIT_FINGEROFF) {
		freeVerifyRecords();
		uninitAlgorithm(false);
		abortFP(handle, const_cast<_cosDeviceContext *>(ctx));
	}
	return ret;
}

COSRet FPAPI_MOHG3Module::getFPList(void *, void *, _COSAPI_FPRecord *records, size_t *count)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	return store_->getRecordList(records, count);
}

COSRet FPAPI_MOHG3Module::deleteFP(void *, void *, const _COSAPI_FPRecord *records, size_t count)
{
	COSRet ret = checkObjects();
	if (ret != COS_OK)
		return ret;
	// With a list, records are removed in order; the first failure returns, and records already
	// removed stay removed.
	if (records) {
		for (size_t i = 0; i < count; ++i) {
			ret = store_->removeRecord(&records[i]);
			if (ret != COS_OK)
				return ret;
			unreadableSlots_.erase(records[i].index);
			unsavedSlots_.erase(records[i].index);
		}
		return COS_OK;
	}
	// A null list deletes every stored record: the count is queried, a buffer is allocated, and
	// the list is read again into it.
	size_t made = 0;
	ret = store_->getRecordList(nullptr, &made);
	// An empty store returns COS_OK with nothing deleted.
	if (ret != COS_OK || made == 0)
		return ret;
	_COSAPI_FPRecord *all = nullptr;
	ret = COSAPI_NewFPRecord(made, &all);
	if (ret != COS_OK)
		return ret;
	// listed may come back smaller than made; the buffer is still released as made entries.
	size_t listed = made;
	ret = store_->getRecordList(all, &listed);
	for (size_t i = 0; ret == COS_OK && i < listed; ++i) {
		ret = store_->removeRecord(&all[i]);
		if (ret == COS_OK) {
			unreadableSlots_.erase(all[i].index);
			unsavedSlots_.erase(all[i].index);
		}
	}
	COSAPI_DeleteFPRecord(all, made);
	return ret;
}
