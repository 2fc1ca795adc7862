/*
 * Implements the framework's device operations for a fingerprint driver. ops_configure reads the
 * driver settings, fills the bio_dev with names, type codes and either a USB id table or a serial
 * path, and installs the operation pointers. ops_open gets a FingerDevice from the DeviceManager,
 * calibrates it and stores it in dev_priv; later operations reach it through deviceOf and fail
 * with a connect error while it is null. Verify, identify and search read candidate records from
 * the database, or from the firmware-enrolled list in firmware-finger mode, and hand a callback
 * context to FingerDevice::verify. ops_detach flags the device so that the next fresh connection
 * in ops_open resynchronises the database.
 */
#include "kvbio_rudaz.h"

#include <cstring>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "devices/DeviceManager.h"
#include "devices/FingerDevice.h"
#include "devices/KvLog.h"
#include "kvbio_bios_finger.h"
#include "kvbio_callbacks.h"
#include "kvbio_database.h"

namespace {

// Milliseconds ops_enroll waits after posting the user-full notification and before setting the
// final status; multiplied by 1000 because sleepUs takes microseconds.
constexpr uint64_t kUserFullPauseMs = 1000;

// Null before ops_open succeeds, because ops_open clears dev_priv first and stores the device only
// after calibration; a null dev also yields null.
FingerDevice *deviceOf(bio_dev *dev)
{
	return dev ? static_cast<FingerDevice *>(dev->dev_priv) : nullptr;
}

// Heap copy including the terminator; ops_free, or the uart-path error branch of ops_configure,
// releases it with delete[].
char *copyText(const std::string &text)
{
	char *copy = new char[text.size() + 1];
	memcpy(copy, text.c_str(), text.size() + 1);
	return copy;
}

// Settings are read again from the manager on each call rather than kept between operations.
COSRet loadSettings(DriverSettings &settings)
{
	return DeviceManager::getInstance()->support().settings(settings);
}

/* Candidates of a verification-like call: the user's stored records that
 * the device still holds. */
struct Candidates {
	// The destructor hands the list to FingerDevice::freeFPList on every exit from the operation,
	// so callers never free it themselves; it also runs when records stayed null and count zero.
	_COSAPI_FPRecord *records = nullptr;
	size_t count = 0;
	~Candidates() { FingerDevice::freeFPList(records, count); }
};

// A settings failure is returned unchanged, before either source is read.
COSRet readCandidates(bio_dev *dev, int uid, int first, int last, Candidates &out)
{
	DriverSettings settings;
	COSRet ret = loadSettings(settings);
	if (ret != COS_OK)
		return ret;
	/* The machine's firmware enrolled the finger; the range is unused. */
	if (settings.biosFingerMode)
		return kvbio_bios_finger_read(dev, uid, &out.records, &out.count);
	return kvbio_db_read_range(dev, uid, first, last, &out.records, &out.count);
}

/* The connection and the stored candidates of a match; the framework sees
 * `busy` while they are read and `failed` as the final status when that
 * does not work. */
COSRet startMatch(bio_dev *dev, int uid, int first, int last, int busy, int failed,
		  FingerDevice *&device, Candidates &candidates)
{
	// The busy status is set only once a device exists; a missing device skips straight to the
	// failure report.
	device = deviceOf(dev);
	COSRet ret = device ? COS_OK : COS_CONNECT_FAIL;
	if (ret == COS_OK) {
		bio_set_dev_status(dev, busy);
		ret = readCandidates(dev, uid, first, last, candidates);
	}
	// Any failure, from the connection, the settings or the read, is reported with `failed`; only
	// a null dev skips the report.
	if (ret != COS_OK && dev)
		bio_set_all_abs_status(dev, 0, failed, failed);
	return ret;
}

void freeDescriptions(usb_id *table)
{
	if (!table)
		return;
	// The table ends at an entry with vendor, product and description all zero, which the memset
	// in ops_configure leaves after the last id; every description came from copyText.
	for (usb_id *e = table; e->idVendor || e->idProduct || e->description; ++e)
		delete[] e->description;
	delete[] table;
}

} /* namespace */

// Returns 0 on success, -1 otherwise. USB needs the Usb hardware type; UART needs the Uart type
// and at least one path, of which only the first is used.
extern "C" __attribute__((visibility("default"))) int ops_configure(bio_dev *dev, GKeyFile *conf)
{
	KVLOG_ENTER();
	if (!dev)
		return -1;
	DriverSettings settings;
	COSRet ret = loadSettings(settings);
	if (ret != COS_OK) {
		KVLOG_LEAVE(ret);
		return -1;
	}
	const bool usb = settings.hardwareType == DriverSettings::Usb;
	const bool uart = settings.hardwareType == DriverSettings::Uart && !settings.uartPaths.empty();
	if (!usb && !uart) {
		KVLOG_LEAVE(COS_NOT_SUPPORTED);
		return -1;
	}
	usb_id *table = nullptr;
	if (usb) {
		// One extra entry, zeroed by the memset, terminates the table: two configured ids give
		// three entries, the third all zero.
		table = new usb_id[settings.usbIds.size() + 1];
		memset(table, 0, sizeof(usb_id) * (settings.usbIds.size() + 1));
		for (size_t i = 0; i < settings.usbIds.size(); ++i) {
			table[i].idVendor = settings.usbIds[i].vid;
			table[i].idProduct = settings.usbIds[i].pid;
			table[i].description = copyText(settings.usbIds[i].description);
		}
	}
	dev->driver_id = bio_get_empty_driver_id();
	dev->device_name = copyText(settings.deviceName);
	dev->full_name = copyText(settings.fullName);
	// typeCodes gives six values in the order of the six bioinfo fields set here, biotype first
	// and bustype last.
	dev->bioinfo.biotype = static_cast<BioType>(settings.typeCodes[0]);
	dev->bioinfo.stotype = static_cast<StoType>(settings.typeCodes[1]);
	dev->bioinfo.eigtype = static_cast<EigType>(settings.typeCodes[2]);
	dev->bioinfo.vertype = static_cast<VerType>(settings.typeCodes[3]);
	dev->bioinfo.idtype = static_cast<IdType>(settings.typeCodes[4]);
	dev->bioinfo.bustype = static_cast<BusType>(settings.typeCodes[5]);
	if (usb) {
		dev->usb_info.id_table = table;
		dev->usb_info.driver_data = 0;
	} else {
		/* The path field holds at most its size less the terminator. */
		const std::string &path = settings.uartPaths[0];
		if (path.size() >= sizeof(dev->serial_info.path)) {
			// Refusing frees and nulls the names copied above, so a failed configure leaves no
			// strings owned by dev.
			delete[] dev->device_name;
			delete[] dev->full_name;
			dev->device_name = dev->full_name = nullptr;
			KVLOG("uart path too long: %zu bytes", path.size());
			KVLOG_LEAVE(COS_IN_DATA_INVALID);
			return -1;
		}
		memset(dev->serial_info.path, 0, sizeof(dev->serial_info.path));
		memcpy(dev->serial_info.path, path.c_str(), path.size());
		dev->serial_info.driver_data = 0;
	}
	dev->bio_priv = nullptr;
	dev->drv_api_version = { 0, 10, 2 };
	// Capture and feature rename stay null; every other operation points into this file.
	dev->ops_configure = ops_configure;
	dev->ops_driver_init = ops_driver_init;
	dev->ops_free = ops_free;
	dev->ops_discover = ops_discover;
	dev->ops_open = ops_open;
	dev->ops_close = ops_close;
	dev->ops_capture = nullptr;
	dev->ops_enroll = ops_enroll;
	dev->ops_verify = ops_verify;
	dev->ops_identify = ops_identify;
	dev->ops_search = ops_search;
	dev->ops_clean = ops_clean;
	dev->ops_get_feature_list = ops_get_feature_list;
	dev->ops_feature_rename = nullptr;
	dev->ops_stop_by_user = ops_stop_by_user;
	dev->ops_get_dev_status_mesg = ops_get_dev_status_mesg;
	dev->ops_get_ops_result_mesg = ops_get_ops_result_mesg;
	dev->ops_get_notify_mid_mesg = ops_get_notify_mid_mesg;
	dev->ops_attach = ops_attach;
	dev->ops_detach = ops_detach;
	bio_set_dev_status(dev, 0);
	bio_set_ops_result(dev, 0);
	bio_set_notify_mid(dev, 0);
	// Without a key file the device is enabled.
	dev->enable = conf ? bio_dev_is_enable(dev, conf) : 1;
	KVLOG_LEAVE(COS_OK);
	return 0;
}

int ops_driver_init(bio_dev *dev)
{
	(void)dev;
	KVLOG_ENTER();
	KVLOG_LEAVE(0);
	return 0;
}

void ops_free(bio_dev *dev)
{
	if (!dev)
		return;
	delete[] dev->device_name;
	dev->device_name = nullptr;
	delete[] dev->full_name;
	dev->full_name = nullptr;
	freeDescriptions(const_cast<usb_id *>(dev->usb_info.id_table));
	dev->usb_info.id_table = nullptr;
}

void ops_attach(bio_dev *dev)
{
	(void)dev;
	KVLOG_ENTER();
	KVLOG_LEAVE(0);
}

void ops_close(bio_dev *dev)
{
	KVLOG_ENTER();
	bio_set_dev_status(dev, 1001);
	KVLOG_LEAVE(0);
	bio_set_dev_status(dev, 0);
}

const char *ops_get_dev_status_mesg(bio_dev *dev)
{
	(void)dev;
	return nullptr;
}

const char *ops_get_ops_result_mesg(bio_dev *dev)
{
	(void)dev;
	return nullptr;
}

int ops_discover(bio_dev *dev)
{
	KVLOG_ENTER();
	DeviceManager *manager = DeviceManager::getInstance();
	std::vector<_COSAPI_ENUM_ELEMENT> elements;
	// Returns 1 when enumeration finds at least one device and 0 on any failure; an empty list
	// counts as COS_ENUM_FAIL.
	COSRet ret = FingerDevice::enumDevice(manager->api(), manager->support(), elements);
	if (ret == COS_OK && elements.empty())
		ret = COS_ENUM_FAIL;
	if (ret != COS_OK) {
		KVLOG_LEAVE(ret);
		return 0;
	}
	_cosDeviceContext ctx{};
	FingerDevice::getDeviceContext(manager->support(), &ctx);
	// Only the first enumerated device is offered a firmware update, and that result is not
	// checked.
	manager->support().tryUpdateFirmware(elements[0], ctx);
	DriverSettings settings;
	ret = manager->support().settings(settings);
	if (ret != COS_OK) {
		KVLOG_LEAVE(ret);
		return 0;
	}
	// For UART the enumerated device path replaces the configured one written by ops_configure.
	if (dev && settings.hardwareType == DriverSettings::Uart) {
		/* Both buffers are bounded; the element path is the shorter. */
		static_assert(sizeof(elements[0].path) < sizeof(dev->serial_info.path), "path");
		memset(dev->serial_info.path, 0, sizeof(dev->serial_info.path));
		strncpy(dev->serial_info.path, elements[0].path, sizeof(elements[0].path) - 1);
	}
	KVLOG_LEAVE(0);
	return 1;
}

int ops_open(bio_dev *dev)
{
	KVLOG_ENTER();
	if (!dev)
		return -1;
	bio_set_dev_status(dev, 101);
	bio_set_notify_abs_mid(dev, 1091);
	/* The manager may drop the old device while reconnecting. */
	dev->dev_priv = nullptr;
	FingerDevice *device = nullptr;
	bool already = false;
	// `already` reports whether the manager reused an existing connection, which decides below
	// whether a sync runs.
	COSRet ret = DeviceManager::getInstance()->getDevice(&device, already);
	if (ret == COS_OK)
		ret = DeviceManager::getInstance()->support().smartCalibrate(*device);
	if (ret != COS_OK) {
		KVLOG("open failed: %s", KVBio_Util_GetCOSAPIRetString(static_cast<int>(ret)));
		bio_set_all_abs_status(dev, 0, 101, 101);
		KVLOG_LEAVE(ret);
		return -1;
	}
	dev->dev_priv = device;
	KVLOG("already_connected = %d", already ? 1 : 0);
	// The flag is cleared after both sync calls whatever they return, so a failed sync is not
	// retried until ops_detach sets it again.
	if (!already && device->needSync()) {
		kvbio_sync_invalid_db(dev);
		kvbio_sync_invalid_device_record(dev);
		device->setNeedSync(false);
	}
	bio_set_all_abs_status(dev, 0, 100, 100);
	KVLOG_LEAVE(0);
	return 0;
}

int ops_enroll(bio_dev *dev, OpsActions action, int uid, int idx, char *name)
{
	(void)action;
	KVLOG_ENTER();
	FingerDevice *device = deviceOf(dev);
	COSRet ret = device ? COS_OK : COS_CONNECT_FAIL;
	if (ret == COS_OK) {
		bio_set_dev_status(dev, 201);
		DriverSettings settings;
		ret = loadSettings(settings);
		if (ret == COS_OK && settings.biosFingerMode)
			ret = COS_NOT_SUPPORTED;
	}
	// A limit of zero skips the per-user count. With a limit of 10, a user holding 10 entries is
	// refused here before the device is asked to capture.
	if (ret == COS_OK && device->getDevFeature()->max_user_record_count != 0) {
		size_t entries = 0;
		ret = kvbio_db_count_user(dev, uid, &entries);
		if (ret == COS_OK && entries >= device->getDevFeature()->max_user_record_count) {
			bio_set_notify_abs_mid(dev, 1043);
			cosapi::seam::clock().sleepUs(kUserFullPauseMs * 1000);
			bio_set_dev_status(dev, 0);
			bio_set_ops_abs_result(dev, 202);
			KVLOG_LEAVE(COS_DEV_STORAGE_FULL);
			return -1;
		}
	}
	// Also reached when counting the user's entries failed.
	if (ret != COS_OK) {
		if (dev)
			bio_set_all_abs_status(dev, 0, 202, 202);
		KVLOG_LEAVE(ret);
		return -1;
	}
	KvEnrollContext ctx{ dev, uid, idx, name, false, false };
	ret = device->enroll(kvbio_enroll_callback, &ctx);
	/* A stop or failure inside the duplicate check ends the enrolment with
	 * no final call: the result that ops_open left would read as success. */
	if (ret != COS_OK)
		kvbio_enroll_unreported_end(&ctx, static_cast<int>(ret));
	KVLOG_LEAVE(ret);
	// Success needs both a COS_OK enrolment and ctx.stored set by the callback; a device success
	// with nothing stored still returns -1.
	return ret == COS_OK && ctx.stored ? 0 : -1;
}

int ops_verify(bio_dev *dev, OpsActions action, int uid, int idx)
{
	(void)action;
	KVLOG_ENTER();
	KVLOG("uid = %d, idx = %d", uid, idx);
	Candidates candidates;
	FingerDevice *device = nullptr;
	// The single index serves as both ends of the range.
	COSRet ret = startMatch(dev, uid, idx, idx, 301, 302, device, candidates);
	if (ret != COS_OK) {
		KVLOG_LEAVE(ret);
		return -1;
	}
	KvVerifyContext ctx{ dev, uid, idx };
	ret = device->verify(candidates.records, candidates.count, 3, kvbio_verify_callback, &ctx);
	KVLOG_LEAVE(ret);
	return ret == COS_OK ? 0 : -1;
}

int ops_identify(bio_dev *dev, OpsActions action, int uid, int first, int last)
{
	(void)action;
	KVLOG_ENTER();
	KVLOG("uid = %d, idx_start = %d, idx_end = %d", uid, first, last);
	Candidates candidates;
	FingerDevice *device = nullptr;
	COSRet ret = startMatch(dev, uid, first, last, 401, 402, device, candidates);
	if (ret != COS_OK) {
		KVLOG_LEAVE(ret);
		return -1;
	}
	// matchedUid starts at -1, so a successful verify whose callback sets no match returns -1, the
	// same as a failure.
	KvIdentifyContext ctx{ dev, uid, first, last, -1 };
	ret = device->verify(candidates.records, candidates.count, 3, kvbio_identify_callback,
			     &ctx);
	KVLOG_LEAVE(ret);
	return ret == COS_OK ? ctx.matchedUid : -1;
}

feature_info *ops_search(bio_dev *dev, OpsActions action, int uid, int first, int last)
{
	(void)action;
	KVLOG_ENTER();
	KVLOG("uid = %d, idx_start = %d, idx_end = %d", uid, first, last);
	Candidates candidates;
	FingerDevice *device = nullptr;
	COSRet ret = startMatch(dev, uid, first, last, 601, 602, device, candidates);
	if (ret != COS_OK) {
		KVLOG_LEAVE(ret);
		return nullptr;
	}
	KvSearchContext ctx{ dev, uid, first, last, nullptr };
	ret = device->verify(candidates.records, candidates.count, 3, kvbio_search_callback, &ctx);
	KVLOG_LEAVE(ret);
	// A list the callback built before the failure is freed, so the caller gets only null.
	if (ret != COS_OK) {
		if (ctx.list)
			bio_sto_free_feature_info_list(ctx.list);
		return nullptr;
	}
	return ctx.list;
}

int ops_clean(bio_dev *dev, OpsActions action, int uid, int first, int last)
{
	(void)action;
	KVLOG_ENTER();
	KVLOG("uid = %d, idx_start = %d, idx_end = %d", uid, first, last);
	FingerDevice *device = deviceOf(dev);
	COSRet ret = device ? COS_OK : COS_CONNECT_FAIL;
	if (ret == COS_OK) {
		bio_set_dev_status(dev, 701);
		DriverSettings settings;
		ret = loadSettings(settings);
		if (ret == COS_OK && settings.biosFingerMode)
			ret = COS_NOT_SUPPORTED;
	}
	// Device copies are deleted before the database entries. If the database read fails, the
	// device is left alone but the range is still deleted, and only that delete decides the
	// result.
	if (ret == COS_OK) {
		Candidates records;
		if (kvbio_db_read_range(dev, uid, first, last, &records.records, &records.count) ==
		    COS_OK)
			device->deleteFPList(records.records, records.count);
		ret = kvbio_db_delete_range(dev, uid, first, last);
	}
	if (ret != COS_OK) {
		if (dev)
			bio_set_all_abs_status(dev, 0, 701, 701);
		KVLOG_LEAVE(ret);
		return -1;
	}
	bio_set_all_abs_status(dev, 0, 700, 700);
	KVLOG_LEAVE(0);
	return 0;
}

// In firmware-finger mode the range is ignored. The list is returned as the reader left it, even
// on failure, and the final status is 800 or 801 according to the result.
feature_info *ops_get_feature_list(bio_dev *dev, OpsActions action, int uid, int first,
				   int last)
{
	(void)action;
	KVLOG_ENTER();
	KVLOG("uid = %d, idx_start = %d, idx_end = %d", uid, first, last);
	if (!dev)
		return nullptr;
	bio_set_dev_status(dev, 801);
	DriverSettings settings;
	COSRet ret = loadSettings(settings);
	feature_info *list = nullptr;
	if (ret == COS_OK && settings.biosFingerMode)
		ret = kvbio_bios_read_infolist(dev, uid, &list);
	else if (ret == COS_OK)
		ret = kvbio_db_read_infolist(dev, uid, first, last, &list);
	bio_set_all_abs_status(dev, 0, ret == COS_OK ? 800 : 801, ret == COS_OK ? 800 : 801);
	KVLOG_LEAVE(ret);
	return list;
}

// Only enrolment is stopped, and waiting_ms is ignored; with no device the call returns 0.
int ops_stop_by_user(bio_dev *dev, int waiting_ms)
{
	(void)waiting_ms;
	KVLOG_ENTER();
	FingerDevice *device = deviceOf(dev);
	if (device) {
		COSRet ret = device->stopEnroll();
		if (ret != COS_OK) {
			KVLOG_LEAVE(ret);
			return -1;
		}
	}
	KVLOG_LEAVE(0);
	return 0;
}

// Marks the device so that the next ops_open with a fresh connection resynchronises the database
// and device records.
void ops_detach(bio_dev *dev)
{
	KVLOG_ENTER();
	FingerDevice *device = deviceOf(dev);
	if (device)
		device->setNeedSync(true);
	KVLOG_LEAVE(0);
}
