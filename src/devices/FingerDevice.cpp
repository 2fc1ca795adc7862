/*
 * Runs one fingerprint module session: connecting with retries and a firmware step, listing the
 * records inside the enrolment window, enrolling into the lowest free slot, and verifying against
 * given records. Enrolment and verification poll the module's state, pausing 50 ms between
 * queries. m_opMutex guards every use of the connection. OperationLocks holds it together with the
 * list and abort locks for a whole enrol or verify step, and loop_condition lends the latter two
 * out when stopEnroll or a list request needs them. m_captureStarted refuses a second capture, and
 * swapContext replaces the connection only under the abort lock.
 */
#include "devices/FingerDevice.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "COSAPI/HostStore/LocalStorage_BMP.h"
#include "devices/KvLog.h"

namespace {

constexpr uint32_t kConnectInfoFlags = 0x361800u;
constexpr uint64_t kSuspendIdleMs = 800;
// Each counter checked against this bound gets at most three reconnects: the per-poll one in
// reconnectBounded and the end-of-match one in getVerifyStatus.
constexpr size_t kMaxReconnects = 3;
constexpr uint64_t kLedOffDelayMs = 500;
/* Pause between two state queries: a module waiting for a finger answers at
 * once, and asking it back to back would spin a core for nothing. */
constexpr uint64_t kPollIntervalMs = 50;

const char *retName(COSRet code)
{
	return KVBio_Util_GetCOSAPIRetString(static_cast<int>(code));
}

// Failures worth another connect attempt inside connect; any other code ends the connect at once.
bool isConnectRetry(COSRet code)
{
	return code == COS_CONNECT_FAIL || code == COS_RECEIVE_DATA_INVALID ||
	       code == COS_DEV_TIMEOUT;
}

// Codes that mean the link failed rather than the finger. The pollers reconnect on these instead
// of taking them as a result.
bool isCommunicationState(COSRet code)
{
	return code == COS_UNKOWN || code == COS_COMMUNICATE_FAIL ||
	       code == COS_RECEIVE_DATA_INVALID || code == COS_DEV_TIMEOUT || code == COS_DEV_BUSY;
}

// Unusable touches. A verification reports each one and restarts the match.
bool isImageState(COSRet code)
{
	return code == COS_DEV_FP_NO_FINGER || code == COS_DEV_FP_NOT_FULL_FINGER ||
	       code == COS_DEV_FP_NO_FINGER_FEATURE || code == COS_DEV_FP_BAD_IMAGE;
}

/* States of a verification that mean "poll again". */
bool isVerifyContinue(COSRet code)
{
	return isCommunicationState(code) || code == COS_DEV_WAITING ||
	       code == COS_DEV_FP_WAIT_FINGEROFF || isImageState(code);
}

/* Touch states of an enrolment that are shown to the user. A feature-less
 * image is a notice like the others: the module asks for another touch. */
bool isEnrollNotice(COSRet code)
{
	return code == COS_DEV_FP_NO_FINGER || code == COS_DEV_FP_NOT_FULL_FINGER ||
	       code == COS_DEV_FP_NO_FINGER_FEATURE || code == COS_DEV_FP_BAD_IMAGE ||
	       code == COS_DEV_FP_REDUNDANT || code == COS_DEV_FP_GOOD_FINGER ||
	       code == COS_DEV_FP_NOT_FULL_FINGER_ACCEPT || code == COS_DEV_FP_SIMILAR;
}

bool isEnrollContinue(COSRet code)
{
	return code == COS_DEV_WAITING || code == COS_DEV_FP_WAIT_FINGEROFF || isEnrollNotice(code);
}

/* The lowest slot at or above start that the sorted-or-not list does not
 * hold, walking the list from its first record at or above start. */
uint64_t findFreeSlot(uint64_t start, const _COSAPI_FPRecord *records, size_t count)
{
	// Example: start 10 with indexes 3, 10, 11, 13. Index 3 is skipped, the counter steps through
	// 10 and 11 to 12, and the walk stops at 13, giving 12. With no record at or above start the
	// result is start itself.
	uint64_t counter = start;
	size_t i = 0;
	while (i < count && records[i].index < start)
		++i;
	for (; i < count; ++i) {
		if (records[i].index != counter)
			break;
		++counter;
	}
	return counter;
}

// Owns a library record array and frees `allocated` entries on scope exit, so early returns free
// it too. Callers set allocated after the array has been filled.
struct RecordList {
	_COSAPI_FPRecord *records = nullptr;
	size_t allocated = 0;
	size_t count = 0;
	~RecordList()
	{
		if (records)
			COSAPI_DeleteFPRecord(records, allocated);
	}
};

} /* namespace */

extern "C" const char *KVBio_Util_GetCOSAPIRetString(int code);

/* The three operation mutexes, taken in order and released as list, abort,
 * operation. */
class FingerDevice::OperationLocks
{
public:
	explicit OperationLocks(FingerDevice &device) : device_(device)
	{
		// Held for a whole enrol or verify step. loop_condition may release and retake the list
		// and abort locks inside it, and the destructor releases all three whatever happened in
		// between.
		device_.m_opMutex->lock();
		device_.m_getListMutex->lock();
		device_.m_abortMutex->lock();
	}
	~OperationLocks()
	{
		device_.m_getListMutex->unlock();
		device_.m_abortMutex->unlock();
		device_.m_opMutex->unlock();
	}

private:
	FingerDevice &device_;
};

FingerDevice::FingerDevice(const _COSAPI_ENUM_ELEMENT &element, FingerDeviceApi &api,
			   DeviceSupport &support)
	: m_api(api), m_support(support)
{
	// The path field need not be NUL-terminated; the extra zeroed byte makes it a valid C string.
	char path[COSAPI_PATH_SIZE + 1] = {};
	memcpy(path, element.path, COSAPI_PATH_SIZE);
	// The names derive from the module path, so two FingerDevice objects for the same path use the
	// same lock names.
	m_opMutex = std::make_unique<NamedMutex>(std::string("op_mutex_") + path);
	m_getListMutex = std::make_unique<NamedMutex>(std::string("get_list_mutex_") + path);
	m_abortMutex = std::make_unique<NamedMutex>(std::string("abort_mutex_") + path);
	m_element = element;
}

FingerDevice::~FingerDevice()
{
	disconnect();
}

void FingerDevice::sleepMs(uint64_t ms)
{
	// Waits through cosapi::seam::clock rather than sleeping directly, so every delay in this
	// class follows that clock.
	cosapi::seam::clock().sleepUs(ms * 1000);
}

/* ---- configuration-derived values ---- */

COSRet FingerDevice::enumDevice(FingerDeviceApi &api, DeviceSupport &support,
				std::vector<_COSAPI_ENUM_ELEMENT> &out)
{
	KVLOG_ENTER();
	out.clear();
	DriverSettings settings;
	COSRet ret = support.settings(settings);
	if (ret != COS_OK) {
		KVLOG_LEAVE(ret);
		return ret;
	}
	// Room for 256 elements. count is in and out, and it is clamped below in case the library
	// reports more than fit.
	std::vector<_COSAPI_ENUM_ELEMENT> found(256);
	size_t count = found.size();
	ret = api.enumDevice(found.data(), &count);
	KVLOG("COSAPI_EnumDevice return %s, innerElementCount = %zd", retName(ret), count);
	if (ret != COS_OK) {
		KVLOG_LEAVE(ret);
		return ret;
	}
	if (count > found.size())
		count = found.size();
	found.resize(count);
	// A terminator is forced into every path, so the logging and string comparisons below stop
	// inside the field.
	for (_COSAPI_ENUM_ELEMENT &element : found)
		element.path[COSAPI_PATH_SIZE - 1] = '\0';

	// USB keeps every enumerated module whose type is configured, in enumeration order. Any other
	// hardware type takes the UART branch.
	if (settings.hardwareType == DriverSettings::Usb) {
		for (size_t i = 0; i < found.size(); ++i) {
			if (!settings.findCosType(found[i].costype))
				continue;
			KVLOG("get supported cosType[%zd] = %d, devName[%zd]: %s", out.size(),
			      found[i].costype, out.size(), found[i].path);
			out.push_back(found[i]);
		}
	} else {
		// For UART the order follows the configured paths, and each path yields at most one
		// element: the first enumerated module at that path with a configured type. Example: with
		// paths A and B and only A present, the result is one element for A plus a log line for B.
		for (size_t p = 0; p < settings.uartPaths.size(); ++p) {
			const std::string &path = settings.uartPaths[p];
			KVLOG("checking uart_path[%zd]: %s", p, path.c_str());
			bool matched = false;
			for (size_t i = 0; i < found.size() && !matched; ++i) {
				if (path != found[i].path)
					continue;
				KVLOG("devName[%zd]: %s matched", i, found[i].path);
				for (size_t c = 0; c < settings.cosTypes.size(); ++c) {
					KVLOG("comparing cosType[%zd] = %d to supportCOSType(%zd) = %d", i,
					      found[i].costype, c, settings.cosTypes[c].cosType);
					if (settings.cosTypes[c].cosType == found[i].costype) {
						out.push_back(found[i]);
						matched = true;
						break;
					}
				}
			}
			if (!matched)
				KVLOG("uart_path[%zd]: %s not found in device list", p, path.c_str());
		}
	}
	KVLOG_LEAVE(COS_OK);
	return COS_OK;
}

COSRet FingerDevice::getDeviceContext(DeviceSupport &support, _cosDeviceContext *ctx)
{
	if (!ctx)
		return COS_ARGUMENTBAD;
	DriverSettings settings;
	COSRet ret = support.settings(settings);
	if (ret != COS_OK)
		return ret;
	// Zeroed first so every field not set here stays zero; only the baud rate comes from the
	// configuration.
	memset(ctx, 0, sizeof(*ctx));
	ctx->serial.baudRate = settings.uartBaudrate;
	ctx->serial.dataBits = 3;
	ctx->hasTimeout = 1;
	ctx->timeout = 128;
	return COS_OK;
}

COSRet FingerDevice::checkDeviceSupported(const DriverSettings &settings,
					  const _COSAPI_DevInfo *info)
{
	if (!info)
		return COS_ARGUMENTBAD;
	// An empty PID list accepts every product id.
	if (settings.supportPids.empty()) {
		KVLOG("product_id  = %d, and no pid filters, success", info->productId);
		return COS_OK;
	}
	for (_COSAPI_PID pid : settings.supportPids) {
		if (pid == info->productId) {
			KVLOG("product_id %d is valid", info->productId);
			return COS_OK;
		}
	}
	KVLOG("product_id %d is invalid", info->productId);
	return COS_NOT_SUPPORTED;
}

COSRet FingerDevice::getFeature(const DriverSettings &settings, _COSAPI_COSTYPE cosType,
				const _COSAPI_DevInfo *info, fingerDevFeature *feature)
{
	if (!info || !feature)
		return COS_ARGUMENTBAD;
	feature->fpdata_type = COSAPI_FPDATA_INDEX;
	feature->product_id = info->productId;
	const CosTypeOptions *options = settings.findCosType(cosType);
	if (!options)
		return COS_NOT_SUPPORTED;
	feature->sn_binding = options->snBinding;
	feature->sync_device_records = options->syncDeviceRecords;
	feature->max_user_record_count = options->maxUserRecordCount;
	feature->support_usb_selective_suspend = options->supportUsbSelectiveSuspend;
	feature->verify_before_enroll = options->verifyBeforeEnroll;
	if (options->recordIsVector)
		feature->fpdata_type = COSAPI_FPDATA_DATA;
	// An explicit start_enroll_id overrides the device's first record index.
	uint64_t start = options->startEnrollIdValid ? options->startEnrollId : info->firstRecordIndex;
	uint64_t capacity = info->recordCapacity;
	uint64_t total = options->maxTotalRecordCount;
	// Examples: capacity 100, start 1 and a configured total of 0 give a total of 99 and the
	// window [1, 100). Start 150 gives an empty window. The clamp below keeps start + total from
	// wrapping past UINT64_MAX, which the window end in getFPList relies on.
	if (start > capacity) {
		/* A window that starts past the device (or at -1) holds nothing. */
		KVLOG("start_enroll_id %zu beyond capacity %zu, enrolment window empty",
		      static_cast<size_t>(start), static_cast<size_t>(capacity));
		total = 0;
	} else if (total == 0) {
		total = capacity - start;
	}
	if (total > UINT64_MAX - start)
		total = UINT64_MAX - start;
	feature->start_enroll_id = start;
	feature->max_total_record_count = total;
	KVLOG("m_fpdata_type = %d, m_product_id = %d, m_sn_binding = %d, m_max_user_record_count = "
	      "%zd, m_max_total_record_count = %zd, m_start_enroll_id = %zd",
	      feature->fpdata_type, feature->product_id, feature->sn_binding,
	      static_cast<size_t>(feature->max_user_record_count),
	      static_cast<size_t>(feature->max_total_record_count),
	      static_cast<size_t>(feature->start_enroll_id));
	return COS_OK;
}

/* ---- connection ---- */

_COSAPIContext *FingerDevice::swapContext(_COSAPIContext *context, bool connected)
{
	// Done under the abort lock, so stopEnroll, which sends its abort while holding that lock,
	// never sees the connection change or close during that call.
	std::lock_guard<NamedMutex> lock(*m_abortMutex);
	_COSAPIContext *previous = m_context;
	m_context = context;
	m_connected = connected;
	return previous;
}

COSRet FingerDevice::disconnect()
{
	KVLOG_ENTER();
	/* The LED-off thread may be sending on the connection. */
	std::lock_guard<NamedMutex> lock(*m_opMutex);
	if (m_connected || m_context) {
		/* Out of reach of a stop before it is closed: a stop sending its
		 * abort on it is waited for. */
		_COSAPIContext *closing = swapContext(nullptr, false);
		m_api.disconnect(closing);
	}
	KVLOG_LEAVE(COS_OK);
	return COS_OK;
}

COSRet FingerDevice::connect(bool &alreadyConnected, bool force)
{
	KVLOG_ENTER();
	KVLOG("force=%d", force ? 1 : 0);
	/* m_context is replaced here; the LED-off thread uses it under the
	 * same lock (the operations that reconnect hold it already). */
	std::lock_guard<NamedMutex> lock(*m_opMutex);
	alreadyConnected = false;
	// force drops a live connection without probing it; the reconnect paths pass true.
	if (force && m_connected)
		disconnect();
	if (m_connected) {
		_COSAPI_DevInfo scratch{};
		// A short query to see whether the live connection still answers; only an OK reuses the
		// session.
		COSRet probe = m_api.getDeviceInfo(m_context, COSAPI_DEVINFO_FEATUREWORD, &scratch);
		KVLOG("COSAPI_GetDeviceInfo return %s", retName(probe));
		if (probe == COS_OK) {
			alreadyConnected = true;
			KVLOG_LEAVE(COS_OK);
			return COS_OK;
		}
		disconnect();
	}

	KVLOG("not connected yet, connecting %s...", m_element.path);
	_cosDeviceContext ctx{};
	getDeviceContext(m_support, &ctx);
	COSRet ret = m_support.tryUpdateFirmware(m_element, ctx);
	KVLOG("try_update_firmware return %s", retName(ret));
	// A retryable failure of the firmware step counts as the first attempt. The loop then makes
	// four connect tries, at attempts 1 to 4, instead of five, because it stops once attempt
	// exceeds 3.
	size_t attempt = 0;
	if (ret != COS_OK) {
		if (!isConnectRetry(ret)) {
			KVLOG_LEAVE(ret);
			return ret;
		}
		KVLOG("retryCount = %zd", attempt);
		attempt = 1;
	}
	DriverSettings settings;
	ret = m_support.settings(settings);
	if (ret != COS_OK) {
		KVLOG_LEAVE(ret);
		return ret;
	}
	// Applied on every connect, so the setting read at that moment is the one the session uses.
	LocalStorage_BMP::setCaptureEnabled(settings.captureImages);

	for (;;) {
		/* Made ready aside and put in place whole (see swapContext). */
		_COSAPIContext *fresh = nullptr;
		ret = m_api.connect(m_element, ctx, &fresh);
		KVLOG("COSAPI_Connect return %s", retName(ret));
		if (ret == COS_OK) {
			// Reset before each query so nothing from an earlier or failed answer survives.
			m_devInfo = _COSAPI_DevInfo{};
			ret = m_api.getDeviceInfo(fresh, kConnectInfoFlags, &m_devInfo);
			KVLOG("COSAPI_GetDeviceInfo return %s", retName(ret));
			bool haveChipId = true;
			if (ret == COS_NOT_SUPPORTED) {
				/* Only some device APIs answer the chip id; the others
				 * identify themselves by their serial number. */
				m_devInfo = _COSAPI_DevInfo{};
				ret = m_api.getDeviceInfo(
					fresh,
					(kConnectInfoFlags & ~COSAPI_DEVINFO_CHIPID) |
						COSAPI_DEVINFO_SERIALNUMBER,
					&m_devInfo);
				KVLOG("COSAPI_GetDeviceInfo without chip id return %s", retName(ret));
				haveChipId = false;
			}
			if (ret == COS_OK) {
				// With a chip id, it overwrites the serial number. Everything keyed on
				// pbSerialNumber, including calibration and the firmware-finger match, then uses
				// the chip id.
				if (haveChipId) {
					KVLOG("use chip id instead of sn");
					memcpy(m_devInfo.pbSerialNumber, m_devInfo.chipId,
					       sizeof(m_devInfo.pbSerialNumber));
				}
				KVDATA("m_devInfo.pbSerialNumber", m_devInfo.pbSerialNumber,
				       sizeof(m_devInfo.pbSerialNumber));
				ret = checkDeviceSupported(settings, &m_devInfo);
				KVLOG("checkDeviceSupported return %s", retName(ret));
			}
			if (ret == COS_OK) {
				getFeature(settings, m_element.costype, &m_devInfo, &m_feature);
				// m_sampleCount is sent as the enrolment's sample count, and both values feed
				// progressFor.
				m_sampleCount = m_devInfo.moduleValueA;
				m_splitCount = m_devInfo.moduleValueB;
				if (m_feature.support_usb_selective_suspend)
					m_api.setUSBSelectiveSuspend(fresh, kSuspendIdleMs);
				// Installed only after every check has passed. On any failure the fresh connection
				// is closed below and m_context is left as it was.
				swapContext(fresh, true);
				KVLOG_LEAVE(COS_OK);
				return COS_OK;
			}
			m_api.disconnect(fresh);
		}
		if (!isConnectRetry(ret) || attempt > 3)
			break;
		KVLOG("retryCount = %zd", attempt);
		++attempt;
	}
	KVLOG_LEAVE(ret);
	return ret;
}

COSRet FingerDevice::calibrate()
{
	// Under the operation lock, so calibration cannot interleave with a poll or a reconnect.
	std::lock_guard<NamedMutex> lock(*m_opMutex);
	return m_api.calibrateFP(m_context);
}

COSRet FingerDevice::deleteFPList(const _COSAPI_FPRecord *records, size_t count)
{
	std::lock_guard<NamedMutex> lock(*m_opMutex);
	return m_api.deleteFP(m_context, records, count);
}

COSRet FingerDevice::readDeviceList(uint32_t kind, _COSAPI_FPRecord **records, size_t *count)
{
	*records = nullptr;
	*count = 0;
	size_t needed = 0;
	// A two-step read: a null array asks only for the count, and an array of that size is then
	// filled.
	COSRet ret = m_api.getFPList(m_context, nullptr, &needed);
	if (ret != COS_OK)
		return ret;
	if (needed == 0)
		return COS_OK;
	_COSAPI_FPRecord *list = nullptr;
	ret = COSAPI_NewFPRecord(needed, &list);
	KVLOG("COSAPI_NewFPRecord return %s", retName(ret));
	if (ret != COS_OK)
		return ret;
	// Each record is marked with the requested kind before the fill; callers read indexes or
	// templates by passing COSAPI_FPDATA_INDEX or the feature's data type.
	for (size_t i = 0; i < needed; ++i)
		list[i].kind = static_cast<int32_t>(kind);
	size_t got = needed;
	ret = m_api.getFPList(m_context, list, &got);
	KVLOG("COSAPI_GetFPList return %s, fpCount = %zd", retName(ret), got);
	// A returned count larger than the array is freed and reported as COS_RECEIVE_DATA_INVALID.
	if (ret != COS_OK || got > needed) {
		COSAPI_DeleteFPRecord(list, needed);
		return ret != COS_OK ? ret : COS_RECEIVE_DATA_INVALID;
	}
	/* Records past the answer stay empty and free as such. */
	*records = list;
	*count = got;
	return COS_OK;
}

COSRet FingerDevice::getFPList(_COSAPI_FPRecord **records, size_t *count)
{
	KVLOG_ENTER();
	if (!count || !records)
		return COS_ARGUMENTBAD;
	// Index lists keep every record at or above start. Template lists are read twice, as templates
	// and as indexes, and must have the same length. The j-th template is kept when the j-th index
	// lies in [start, end).
	std::lock_guard<NamedMutex> lock(*m_opMutex);
	*records = nullptr;
	*count = 0;
	RecordList device;
	COSRet ret = readDeviceList(m_feature.fpdata_type, &device.records, &device.count);
	device.allocated = device.count;
	std::vector<size_t> keep;
	const uint64_t start = m_feature.start_enroll_id;
	const uint64_t end = start + m_feature.max_total_record_count;
	if (ret == COS_OK && m_feature.fpdata_type == COSAPI_FPDATA_INDEX) {
		for (size_t i = 0; i < device.count; ++i)
			if (device.records[i].index >= start)
				keep.push_back(i);
	} else if (ret == COS_OK) {
		RecordList indexes;
		ret = readDeviceList(COSAPI_FPDATA_INDEX, &indexes.records, &indexes.count);
		indexes.allocated = indexes.count;
		if (ret == COS_OK && indexes.count != device.count)
			ret = COS_IN_DATA_INVALID;
		for (size_t j = 0; ret == COS_OK && j < indexes.count; ++j)
			if (indexes.records[j].index >= start && indexes.records[j].index < end)
				keep.push_back(j);
	}
	if (ret == COS_OK) {
		KVLOG("finger record list count: %zd", keep.size());
		// An empty result is COS_OK with *records null and *count zero; a failed copy frees the
		// partial output.
		if (!keep.empty()) {
			_COSAPI_FPRecord *out = nullptr;
			ret = COSAPI_NewFPRecord(keep.size(), &out);
			for (size_t k = 0; ret == COS_OK && k < keep.size(); ++k)
				ret = COSAPI_CopyFPRecord(&out[k], &device.records[keep[k]]);
			if (ret == COS_OK) {
				printFPRecords(out, keep.size());
				*records = out;
				*count = keep.size();
			} else if (out) {
				COSAPI_DeleteFPRecord(out, keep.size());
			}
		}
	}
	KVLOG_LEAVE(ret);
	return ret;
}

/* ---- poll gate and stop ---- */

COSRet FingerDevice::loop_condition(bool &cont)
{
	// cont true means keep polling; cont false means end the operation with the returned code. A
	// pending list request lends m_getListMutex out until m_waitGetList clears, then returns
	// COS_UNKOWN with cont still true, so polling goes on. A stop (m_abort) lends m_abortMutex
	// until stopEnroll has sent its abort and cleared the flag, then ends with COS_DEV_OP_CANCEL;
	// m_stopPending ends the same way without waiting. While the system sleeps, the checks repeat
	// every 50 ms.
	cont = true;
	while (!m_abort) {
		if (m_waitGetList) {
			KVLOG("start waiting get list...");
			m_getListMutex->unlock();
			while (m_waitGetList)
				sleepMs(20);
			m_getListMutex->lock();
			KVLOG("stop wait get list");
			return COS_UNKOWN;
		}
		if (m_stopPending) {
			cont = false;
			return COS_DEV_OP_CANCEL;
		}
		if (!m_systemSleeping)
			return COS_OK;
		KVLOG("system is sleeping, waiting wakeup...");
		sleepMs(50);
	}
	KVLOG("start waiting abort...");
	// Released because the poller holds it through OperationLocks while stopEnroll blocks on it.
	// It is retaken before returning, so the lock set is whole again.
	m_abortMutex->unlock();
	while (m_abort)
		sleepMs(20);
	m_abortMutex->lock();
	KVLOG("stop wait abort");
	cont = false;
	return COS_DEV_OP_CANCEL;
}

COSRet FingerDevice::stopEnroll()
{
	KVLOG_ENTER();
	if (!m_connected) {
		KVLOG("device not connected");
		KVLOG_LEAVE(COS_CONNECT_FAIL);
		return COS_CONNECT_FAIL;
	}
	// m_opEnroll and m_opVerify are set by enroll and verify for their whole call; with neither
	// set there is nothing to stop.
	if (!m_opVerify && !m_opEnroll) {
		KVLOG("device is not in verify or enroll operation");
		KVLOG_LEAVE(COS_OK);
		return COS_OK;
	}
	m_abort = true;
	/* Remembered until the operation ends, so a stop that lands between
	 * two poll rounds' checks, or before the first, is not lost. */
	m_stopPending = true;
	// Blocks until the poller reaches loop_condition and lends this lock out.
	m_abortMutex->lock();
	KVLOG("aborting enroll...");
	/* The connection cannot be replaced or closed while the abort lock
	 * is held, even by a reconnect on another thread. */
	COSRet ret = m_api.abortFP(m_context);
	KVLOG("abort enroll over, iRtn = 0x%x", ret);
	m_abort = false;
	m_abortMutex->unlock();
	// Taking and releasing the operation lock waits until the stopped operation has left its
	// locked section.
	m_opMutex->lock();
	m_opMutex->unlock();
	KVLOG_LEAVE(COS_OK);
	return COS_OK;
}

COSRet FingerDevice::reconnectBounded(size_t &attempts)
{
	// attempts is the caller's counter and only grows. A poll loop therefore gets at most three
	// reconnects in total, however often the link fails, and each one is a forced connect.
	while (attempts < kMaxReconnects) {
		KVLOG("communicate failed, reconnectCount = %zd", attempts);
		++attempts;
		bool already = false;
		if (connect(already, true) == COS_OK)
			return COS_OK;
	}
	KVLOG("communicate failed, reconnectCount = %zd", attempts);
	return COS_COMMUNICATE_FAIL;
}

/* ---- enrolment ---- */

uint64_t FingerDevice::progressFor(uint64_t c, uint64_t n, uint64_t t)
{
	// c is the sample count so far, n the module's sample count, t the split count. With n ≤ t,
	// progress is c/(n+1) of 100: n 5 and c 3 give 50. Otherwise the first t+1 samples fill 92 and
	// the rest fill the last 8, that part rounded down: with n 12 and t 8, c 9 gives 92 and c 11
	// gives 92 + floor(2/5 × 8) = 95. Values are capped at 100 and truncated.
	double value;
	if (n <= t)
		value = static_cast<double>(c) / static_cast<double>(n + 1) * 100.0;
	else if (c <= t + 1)
		value = static_cast<double>(c) / static_cast<double>(t + 1) * 92.0;
	else
		value = 92.0 + static_cast<double>(static_cast<uint64_t>(
				       static_cast<double>(c - t - 1) /
				       static_cast<double>(n + 1 - t) * 8.0));
	if (value > 100.0)
		value = 100.0;
	return static_cast<uint64_t>(value);
}

COSRet FingerDevice::enroll(FingerEnrollCallback callback, void *user)
{
	KVLOG_ENTER();
	// Cleared at the start, so a stop left over from an earlier operation does not end this one.
	m_stopPending = false;
	/* Set for the whole operation so a stop is honoured from its start. */
	m_opEnroll = true;
	// Start and status run as two separately locked steps. m_captureStarted stays set between
	// them, so a verify that arrives in the gap is refused.
	COSRet ret = startEnroll(callback, user);
	if (ret == COS_OK)
		ret = getEnrollStatus(callback, user);
	m_opEnroll = false;
	KVLOG_LEAVE(ret);
	return ret;
}

COSRet FingerDevice::chooseFreeSlot(std::vector<uint64_t> &windowIndexes, uint64_t &freeIndex)
{
	RecordList slots;
	COSRet ret = readDeviceList(COSAPI_FPDATA_INDEX, &slots.records, &slots.count);
	slots.allocated = slots.count;
	if (ret != COS_OK)
		return ret;
	printFPRecords(slots.records, slots.count);
	const uint64_t start = m_feature.start_enroll_id;
	freeIndex = findFreeSlot(start, slots.records, slots.count);
	KVLOG("findFreeIndex return %s, freeIndex = %zd", retName(COS_OK),
	      static_cast<size_t>(freeIndex));
	// Example: start 1 and total 10 with slots 1 to 10 taken give a free index of 11; 11 − 1 = 10
	// ≥ 10, so storage is full.
	if (freeIndex - start >= m_feature.max_total_record_count)
		return COS_DEV_STORAGE_FULL;
	// window collects the used indexes inside the enrolment window, which are the candidates for
	// the verify-before-enrol check.
	for (size_t i = 0; i < slots.count; ++i) {
		uint64_t index = slots.records[i].index;
		if (index >= start && index - start < m_feature.max_total_record_count)
			windowIndexes.push_back(index);
	}
	return COS_OK;
}

COSRet FingerDevice::sendEnrollStart(uint64_t slot)
{
	_COSAPI_EnrollFPMessage *message = nullptr;
	COSRet ret = COSAPI_NewEnrollFPMessage(1, &message);
	KVLOG("COSAPI_NewEnrollFPMessage return %s", retName(ret));
	if (ret != COS_OK)
		return ret;
	ret = COSAPI_InitFPRecord_Index(&message->target, slot);
	KVLOG("COSAPI_InitFPRecord_Index return %s", retName(ret));
	if (ret == COS_OK) {
		message->count = m_sampleCount;
		// Any operation still running on the module is aborted before the enrolment is sent.
		m_api.abortFP(m_context);
		ret = m_api.enrollFP(m_context, message);
		KVLOG("COSAPI_EnrollFP return %s", retName(ret));
	}
	COSAPI_DeleteEnrollFPMessage(message, 1);
	return ret;
}

COSRet FingerDevice::startEnroll(FingerEnrollCallback callback, void *user)
{
	KVLOG_ENTER();
	OperationLocks locks(*this);
	// A capture already in progress, from this or another thread, is refused rather than
	// interrupted.
	if (m_captureStarted) {
		KVLOG("capture has already started");
		KVLOG_LEAVE(COS_DEV_STATE_INVALID);
		return COS_DEV_STATE_INVALID;
	}
	m_enrollProgress = 0;
	std::vector<uint64_t> window;
	uint64_t freeIndex = 0;
	COSRet ret = chooseFreeSlot(window, freeIndex);
	if (ret == COS_OK && m_feature.verify_before_enroll) {
		RecordList candidates;
		// An empty window leaves candidates null with count zero, which sends verify_before_enroll
		// down its throw-away path.
		if (!window.empty()) {
			ret = COSAPI_NewFPRecord(window.size(), &candidates.records);
			candidates.allocated = candidates.count = candidates.records ? window.size() : 0;
			for (size_t i = 0; ret == COS_OK && i < window.size(); ++i)
				ret = COSAPI_InitFPRecord_Index(&candidates.records[i], window[i]);
		}
		if (ret == COS_OK)
			ret = verify_before_enroll(candidates.records, candidates.count, callback,
						   user);
		// Any non-OK end, KV_FINGER_ALREADY_ENROLLED included, returns here without the failure
		// callback below.
		if (ret != COS_OK) {
			KVLOG_LEAVE(ret);
			return ret;
		}
	}
	if (ret == COS_OK)
		ret = sendEnrollStart(freeIndex);
	if (ret == COS_OK) {
		m_waitGetList = false;
		m_captureStarted = true;
	} else if (callback) {
		callback(static_cast<int>(ret), 0, nullptr, user);
	}
	KVLOG_LEAVE(ret);
	return ret;
}

COSRet FingerDevice::pollEnroll(FingerEnrollCallback callback, void *user,
				_COSAPI_FPRecord *result, uint64_t &sample, bool throwAway)
{
	if (callback)
		callback(static_cast<int>(COS_DEV_WAITING), m_enrollProgress, nullptr, user);
	// Starting from COS_UNKOWN makes the first real state count as a change.
	COSRet previous = COS_UNKOWN;
	for (;;) {
		bool cont = true;
		COSRet gate = loop_condition(cont);
		if (!cont)
			return gate;
		COSRet state = m_api.getEnrollFPState(m_context, result);
		if (state != previous) {
			KVLOG("COSAPI_GetEnrollFPState return %s", retName(state));
			// A sample counts only when the state changes to a good or similar touch, and counting
			// stops at m_sampleCount + 1, so repeated polls of one touch add nothing.
			if ((state == COS_DEV_FP_GOOD_FINGER || state == COS_DEV_FP_SIMILAR) &&
			    sample < m_sampleCount + 1) {
				++sample;
				m_enrollProgress = progressFor(sample, m_sampleCount, m_splitCount);
			}
			if (isEnrollNotice(state) && callback)
				callback(static_cast<int>(state), m_enrollProgress, nullptr, user);
			// In throw-away mode the first good touch ends the poll with that state instead of
			// waiting for the enrolment to finish.
			if (throwAway && state == COS_DEV_FP_GOOD_FINGER)
				return state;
		}
		previous = state;
		if (!isEnrollContinue(state))
			return state;
		sleepMs(kPollIntervalMs);
	}
}

COSRet FingerDevice::verify_before_enroll(const _COSAPI_FPRecord *records, size_t count,
					  FingerEnrollCallback callback, void *user)
{
	KVLOG_ENTER();
	// With no stored finger in the window to compare against, one touch is taken through a
	// throw-away enrolment instead.
	if (!records || count == 0) {
		COSRet ret = throwAwayEnroll(callback, user);
		KVLOG_LEAVE(ret);
		return ret;
	}
	_COSAPI_VerifyFPMessage *message = nullptr;
	_COSAPI_VerifyFPResult *results = nullptr;
	COSRet ret = COSAPI_NewVerifyFPMessage(1, &message);
	KVLOG("COSAPI_NewVerifyFPMessage return %s", retName(ret));
	if (ret == COS_OK) {
		ret = COSAPI_NewVerifyFPResult(count, &results);
		KVLOG("COSAPI_NewVerifyFPResult return %s", retName(ret));
	}
	if (ret == COS_OK) {
		message->kind = COSAPI_VERIFY_LIST;
		message->list.records = const_cast<_COSAPI_FPRecord *>(records);
		message->list.count = count;
		results[0].record.kind = static_cast<int32_t>(m_feature.fpdata_type);
		m_api.abortFP(m_context);
		ret = m_api.verifyFP(m_context, message);
		KVLOG("COSAPI_VerifyFP return %s", retName(ret));
	}
	if (ret == COS_OK) {
		m_captureStarted = true;
		if (callback)
			callback(static_cast<int>(COS_DEV_WAITING), 0, nullptr, user);
		COSRet previous = COS_UNKOWN;
		size_t reconnects = 0;
		COSRet state = COS_OK;
		for (;;) {
			bool cont = true;
			COSRet gate = loop_condition(cont);
			if (!cont) {
				state = gate;
				break;
			}
			size_t got = count;
			state = m_api.getVerifyFPState(m_context, results, &got);
			if (state != previous) {
				KVLOG("COSAPI_GetVerifyFPState return %s", retName(state));
				// An unusable touch is reported and the match restarted. Here there is no
				// bad-image limit, unlike getVerifyStatus.
				if (isImageState(state)) {
					if (callback)
						callback(static_cast<int>(state), 0, nullptr, user);
					m_api.verifyFP(m_context, message);
					m_captureStarted = true;
				}
			}
			previous = state;
			if (isCommunicationState(state)) {
				/* A module that keeps failing must not hold the enrolment
				 * forever: the same bound as a verification. */
				if (reconnectBounded(reconnects) != COS_OK) {
					state = COS_COMMUNICATE_FAIL;
					break;
				}
				m_api.abortFP(m_context);
				m_api.verifyFP(m_context, message);
				continue;
			}
			if (!isVerifyContinue(state))
				break;
			sleepMs(kPollIntervalMs);
		}
		// COS_DEV_FP_COMMON_ERROR ends the check as passed: progress is set for one sample, and
		// the touch is reported as a good finger. A plain COS_OK is reported at 100 and returned
		// as KV_FINGER_ALREADY_ENROLLED.
		if (state == COS_DEV_FP_COMMON_ERROR) {
			if (m_sampleCount != 0)
				m_enrollProgress = progressFor(1, m_sampleCount, m_splitCount);
			if (callback)
				callback(static_cast<int>(COS_DEV_FP_GOOD_FINGER), m_enrollProgress,
					 nullptr, user);
			ret = COS_OK;
		} else if (state == COS_OK) {
			if (callback)
				callback(static_cast<int>(KV_FINGER_ALREADY_ENROLLED), 100, nullptr, user);
			ret = KV_FINGER_ALREADY_ENROLLED;
		} else {
			ret = state;
		}
	}
	// Whatever the outcome, the module is aborted and capture cleared, so the enrolment start that
	// follows begins from an idle module.
	m_api.abortFP(m_context);
	m_captureStarted = false;
	if (message) {
		/* The candidate records are the caller's. */
		message->kind = COSAPI_VERIFY_EMPTY;
		message->list.records = nullptr;
		message->list.count = 0;
		COSAPI_DeleteVerifyFPMessage(message, 1);
	}
	if (results)
		COSAPI_DeleteVerifyFPResult(results, count);
	KVLOG_LEAVE(ret);
	return ret;
}

COSRet FingerDevice::throwAwayEnroll(FingerEnrollCallback callback, void *user)
{
	std::vector<uint64_t> window;
	uint64_t freeIndex = 0;
	COSRet ret = chooseFreeSlot(window, freeIndex);
	// The throw-away enrolment targets the same free slot that the real enrolment started after it
	// will use.
	if (ret == COS_OK)
		ret = sendEnrollStart(freeIndex);
	_COSAPI_FPRecord *result = nullptr;
	if (ret == COS_OK) {
		m_captureStarted = true;
		ret = COSAPI_NewFPRecord(1, &result);
		KVLOG("COSAPI_NewFPRecord return %s", retName(ret));
	}
	if (ret == COS_OK) {
		result->kind = static_cast<int32_t>(m_feature.fpdata_type);
		uint64_t sample = 0;
		COSRet state = pollEnroll(callback, user, result, sample, true);
		// Only a good touch counts as success here. A completed enrolment (COS_OK) is mapped to
		// COS_UNKOWN.
		if (state == COS_DEV_FP_GOOD_FINGER)
			ret = COS_OK;
		else if (state == COS_OK)
			ret = COS_UNKOWN;
		else
			ret = state;
	}
	if (result)
		COSAPI_DeleteFPRecord(result, 1);
	// Aborted on every path, so the throw-away enrolment never finishes on the module.
	m_api.abortFP(m_context);
	m_captureStarted = false;
	return ret;
}

COSRet FingerDevice::getEnrollStatus(FingerEnrollCallback callback, void *user)
{
	KVLOG_ENTER();
	OperationLocks locks(*this);
	_COSAPI_FPRecord *result = nullptr;
	COSRet ret = COSAPI_NewFPRecord(1, &result);
	KVLOG("COSAPI_NewFPRecord return %s", retName(ret));
	if (ret == COS_OK) {
		result->kind = static_cast<int32_t>(m_feature.fpdata_type);
		// Counting starts at 1. With 5 samples and split 10, the first good touch here gives
		// sample 2 and progress 2/6 × 100 = 33.
		uint64_t sample = 1;
		ret = pollEnroll(callback, user, result, sample, false);
	}
	/* Cleared at every end, so no final state can lock out later starts. */
	m_captureStarted = false;
	// COS_OK from the poll is the finished enrolment; result, filled by the last state query, goes
	// to the callback before it is freed.
	if (ret == COS_OK) {
		m_enrollProgress = 100;
		if (callback)
			callback(0, 100, result, user);
	} else {
		// Any other end aborts the module and reports the failure with the progress reached so
		// far.
		m_api.abortFP(m_context);
		if (callback)
			callback(static_cast<int>(ret), m_enrollProgress, nullptr, user);
	}
	if (result)
		COSAPI_DeleteFPRecord(result, 1);
	KVLOG_LEAVE(ret);
	return ret;
}

/* ---- verification ---- */

COSRet FingerDevice::verify(const _COSAPI_FPRecord *records, size_t count, size_t maxBadImage,
			    FingerVerifyCallback callback, void *user)
{
	KVLOG_ENTER();
	m_stopPending = false;
	// Set before the capture check, so stopEnroll can act from the very start.
	m_opVerify = true;
	{
		std::lock_guard<NamedMutex> lock(*m_opMutex);
		if (m_captureStarted) {
			KVLOG("capture has already started");
			if (callback)
				callback(static_cast<int>(COS_DEV_STATE_INVALID), 1, nullptr, 0, user);
			m_opVerify = false;
			KVLOG_LEAVE(COS_DEV_STATE_INVALID);
			return COS_DEV_STATE_INVALID;
		}
		m_waitGetList = false;
		// Claimed under the operation lock, so two verifications, or a verification and an
		// enrolment, cannot both start capturing.
		m_captureStarted = true;
	}
	COSRet ret = getVerifyStatus(records, count, maxBadImage, callback, user);
	m_opVerify = false;
	KVLOG_LEAVE(ret);
	return ret;
}

COSRet FingerDevice::getVerifyStatus(const _COSAPI_FPRecord *records, size_t count,
				     size_t maxBadImage, FingerVerifyCallback callback, void *user)
{
	KVLOG_ENTER();
	// An empty record list is refused as a final result, after aborting whatever the module is
	// doing and clearing the capture flag that verify set.
	if (!records || count == 0) {
		{
			std::lock_guard<NamedMutex> lock(*m_opMutex);
			m_api.abortFP(m_context);
		}
		if (callback)
			callback(static_cast<int>(COS_ARGUMENTBAD), 1, nullptr, 0, user);
		m_captureStarted = false;
		KVLOG_LEAVE(COS_ARGUMENTBAD);
		return COS_ARGUMENTBAD;
	}
	OperationLocks locks(*this);
	_COSAPI_VerifyFPMessage *message = nullptr;
	_COSAPI_VerifyFPResult *results = nullptr;
	COSRet ret = COSAPI_NewVerifyFPMessage(1, &message);
	KVLOG("COSAPI_NewVerifyFPMessage return %s", retName(ret));
	if (ret == COS_OK) {
		ret = COSAPI_NewVerifyFPResult(count, &results);
		KVLOG("COSAPI_NewVerifyFPResult return %s", retName(ret));
	}
	size_t resultCount = 0;
	size_t endReconnects = 0;
	size_t pollReconnects = 0;
	bool fromPoll = false;
	if (ret == COS_OK) {
		message->kind = COSAPI_VERIFY_LIST;
		message->list.records = const_cast<_COSAPI_FPRecord *>(records);
		message->list.count = count;
		results[0].record.kind = static_cast<int32_t>(m_feature.fpdata_type);
	}
	// The outer loop restarts the whole match after a successful end-of-match reconnect; the inner
	// loop polls one match.
	while (ret == COS_OK) {
		m_api.abortFP(m_context);
		ret = m_api.verifyFP(m_context, message);
		KVLOG("COSAPI_VerifyFP return %s", retName(ret));
		if (ret == COS_OK) {
			if (callback)
				callback(static_cast<int>(COS_DEV_WAITING), 0, nullptr, 0, user);
			size_t badImages = 0;
			COSRet previous = COS_UNKOWN;
			for (;;) {
				bool cont = true;
				COSRet gate = loop_condition(cont);
				if (!cont) {
					ret = gate;
					break;
				}
				resultCount = count;
				COSRet state = m_api.getVerifyFPState(m_context, results, &resultCount);
				if (state != previous) {
					KVLOG("COSAPI_GetVerifyFPState return %s", retName(state));
					if (isImageState(state)) {
						// Example: with maxBadImage 2, the first two bad touches restart the match
						// and the third ends it as COS_DEV_FP_COMMON_ERROR. Only a state that
						// differs from the previous poll is counted.
						bool last = badImages >= maxBadImage;
						/* Never final: the failure that follows is the
						 * one final result of the operation. */
						if (callback)
							callback(static_cast<int>(state), 0, nullptr, 0,
								 user);
						KVLOG("badImageCount = %zd / %zd", badImages + 1,
						      maxBadImage);
						if (last) {
							KVLOG("badImageCount is enough, treat as failure");
							ret = COS_DEV_FP_COMMON_ERROR;
							break;
						}
						m_api.verifyFP(m_context, message);
						++badImages;
					}
				}
				previous = state;
				// Link failures get up to three reconnects over the whole call. When those run
				// out, fromPoll keeps the end-of-match reconnects below from trying again.
				if (isCommunicationState(state)) {
					if (reconnectBounded(pollReconnects) != COS_OK) {
						ret = COS_COMMUNICATE_FAIL;
						fromPoll = true;
						break;
					}
					m_api.abortFP(m_context);
					m_api.verifyFP(m_context, message);
					continue;
				}
				if (isVerifyContinue(state)) {
					sleepMs(kPollIntervalMs);
					continue;
				}
				if (state == COS_OK)
					KVLOG("*********** verify success ***********");
				ret = state;
				break;
			}
		}
		if (ret == COS_OK)
			break;
		// Final results that look like link trouble get up to three forced reconnects, counted
		// over the whole call. A successful one restarts the match from the top with ret reset to
		// COS_OK.
		bool reconnectable = ret == COS_COMMUNICATE_FAIL || ret == COS_DEV_TIMEOUT ||
				     ret == COS_UNKOWN || ret == COS_RECEIVE_DATA_INVALID ||
				     ret == COS_CRYPTO_FAIL || ret == COS_DEV_BUSY;
		m_api.abortFP(m_context);
		bool restarted = false;
		while (!fromPoll && reconnectable && endReconnects < kMaxReconnects) {
			KVLOG("need reconnected, %s, reconnectCount = %zd", retName(ret), endReconnects);
			++endReconnects;
			bool already = false;
			if (connect(already, true) == COS_OK) {
				restarted = true;
				break;
			}
			KVLOG("reconnected failed, %s", retName(ret));
		}
		if (!restarted)
			break;
		ret = COS_OK;
	}
	m_captureStarted = false;
	if (ret == COS_OK) {
		// The library may report more results than the array holds; only count of them are passed
		// on.
		if (resultCount > count)
			resultCount = count;
		// The final callback gets 1 as its second argument, while the bad-image notices above pass
		// 0.
		printFPRecords(&results[0].record, resultCount ? 1 : 0);
		if (callback)
			callback(0, 1, results, resultCount, user);
	} else {
		if (callback)
			callback(static_cast<int>(ret), 1, nullptr, 0, user);
		// A cancelled verification schedules the delayed LED-off.
		if (ret == COS_DEV_OP_CANCEL)
			startLedOffThread();
	}
	if (message) {
		message->kind = COSAPI_VERIFY_EMPTY;
		message->list.records = nullptr;
		message->list.count = 0;
		COSAPI_DeleteVerifyFPMessage(message, 1);
	}
	if (results)
		COSAPI_DeleteVerifyFPResult(results, count);
	KVLOG_LEAVE(ret);
	return ret;
}

void FingerDevice::startLedOffThread()
{
	KVLOG("start turn off red led thread");
	// This only works for a device owned by a shared_ptr, as DeviceManager creates it; otherwise
	// no thread is started.
	std::shared_ptr<FingerDevice> self = weak_from_this().lock();
	if (!self)
		return;
	/* The thread keeps the device alive until it is done with it. */
	std::thread([self]() {
		self->sleepMs(kLedOffDelayMs);
		std::lock_guard<NamedMutex> lock(*self->m_opMutex);
		// A capture started in the meantime keeps its LED state.
		if (self->m_captureStarted) {
			KVLOG("capture started, no need to turn off red led");
			return;
		}
		/* Closed meanwhile (an unplugged module found by the next open). */
		if (!self->m_context)
			return;
		KVLOG("catpure not started, turn off red led");
		self->m_api.controlLED(self->m_context, 0, 0);
	}).detach();
}

/* ---- record utilities ---- */

COSRet FingerDevice::newFPList(size_t n, _COSAPI_FPRecord **out)
{
	return COSAPI_NewFPRecord(n, out);
}

COSRet FingerDevice::freeFPList(_COSAPI_FPRecord *list, size_t n)
{
	if (list)
		COSAPI_DeleteFPRecord(list, n);
	return COS_OK;
}

COSRet FingerDevice::newFPRecord(_COSAPI_FPDataType kind, const unsigned char *bytes, size_t len,
				 _COSAPI_FPRecord **out)
{
	if (!bytes || !out)
		return COS_ARGUMENTBAD;
	/* Stored bytes only: an index needs its four bytes, a template at
	 * least one, and nothing else is a record. */
	if ((kind != COSAPI_FPDATA_INDEX && kind != COSAPI_FPDATA_DATA) ||
	    (kind == COSAPI_FPDATA_INDEX && len < 4) || (kind == COSAPI_FPDATA_DATA && len == 0))
		return COS_IN_DATA_INVALID;
	_COSAPI_FPRecord *record = nullptr;
	COSRet ret = COSAPI_NewFPRecord(1, &record);
	if (ret != COS_OK)
		return ret;
	// Four bytes, most significant first: 00 00 01 02 gives index 258. Bytes past the fourth are
	// ignored.
	if (kind == COSAPI_FPDATA_INDEX) {
		uint64_t index = (static_cast<uint64_t>(bytes[0]) << 24) |
				 (static_cast<uint64_t>(bytes[1]) << 16) |
				 (static_cast<uint64_t>(bytes[2]) << 8) | bytes[3];
		ret = COSAPI_InitFPRecord_Index(record, index);
	} else {
		ret = COSAPI_InitFPRecord_Data(record, bytes, len);
	}
	// The record is freed on failure, so *out is set only on success.
	if (ret != COS_OK) {
		COSAPI_DeleteFPRecord(record, 1);
		return ret;
	}
	*out = record;
	return COS_OK;
}

COSRet FingerDevice::newFPRecord(uint64_t index, _COSAPI_FPRecord **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	_COSAPI_FPRecord *record = nullptr;
	COSRet ret = COSAPI_NewFPRecord(1, &record);
	if (ret != COS_OK)
		return ret;
	ret = COSAPI_InitFPRecord_Index(record, index);
	if (ret != COS_OK) {
		COSAPI_DeleteFPRecord(record, 1);
		return ret;
	}
	*out = record;
	return COS_OK;
}

COSRet FingerDevice::freeFPRecord(_COSAPI_FPRecord *record)
{
	if (record)
		COSAPI_DeleteFPRecord(record, 1);
	return COS_OK;
}

COSRet FingerDevice::copyFPRecord(const _COSAPI_FPRecord *src, _COSAPI_FPRecord *dst)
{
	if (!src || !dst)
		return COS_ARGUMENTBAD;
	// The arguments are swapped for the library call, which takes the destination first.
	return COSAPI_CopyFPRecord(dst, src);
}

COSRet FingerDevice::isFingerIdentical(const _COSAPI_FPRecord *a, const _COSAPI_FPRecord *b)
{
	if (!a || !b)
		return COS_ARGUMENTBAD;
	// COS_OK means identical. Every difference, in kind, index, length or bytes, is
	// COS_IN_DATA_INVALID, and an unknown kind is COS_ARGUMENTBAD. Two empty templates compare
	// equal without their data being read.
	if (a->kind != b->kind)
		return COS_IN_DATA_INVALID;
	if (a->kind == COSAPI_FPDATA_INDEX)
		return a->index == b->index ? COS_OK : COS_IN_DATA_INVALID;
	if (a->kind == COSAPI_FPDATA_DATA) {
		if (a->length != b->length)
			return COS_IN_DATA_INVALID;
		if (a->length == 0)
			return COS_OK;
		if (!a->data || !b->data)
			return COS_IN_DATA_INVALID;
		return memcmp(a->data, b->data, a->length) == 0 ? COS_OK : COS_IN_DATA_INVALID;
	}
	return COS_ARGUMENTBAD;
}

COSRet FingerDevice::printFPRecords(const _COSAPI_FPRecord *records, size_t n)
{
	// A null list is accepted only when n is zero.
	if (!records)
		return n ? COS_ARGUMENTBAD : COS_OK;
	for (size_t i = 0; i < n; ++i) {
		if (records[i].kind == COSAPI_FPDATA_INDEX) {
			KVLOG("finger[%zd]: %zd", i, static_cast<size_t>(records[i].index));
		} else if (records[i].kind == COSAPI_FPDATA_DATA) {
			KVLOG("finger[%zd]:", i);
			KVDATA("data", records[i].data, records[i].length);
		}
	}
	return COS_OK;
}
