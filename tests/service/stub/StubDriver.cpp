/* A test-only driver for the framework's service, to prove the service
 * harness on its own: it finds the emulated module by its USB ids through
 * the service's own libusb (so the service process must see the emulated
 * bus), and keeps "fingers" as text: the finger on the sensor is the first
 * line of the file named by the FingerFile key of its drivers-configuration
 * section (empty or missing: no finger). An enrolment stores that text as
 * the sample; a verification matches when the stored text equals it. */
#include <biometric_common.h>
#include <biometric_storage.h>
#include <libusb.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <time.h>

namespace {

// kSection is both the device name and the drivers-configuration group that ops_configure reads
// FingerFile from.
constexpr const char *kSection = "kvstub";
// countModules counts bus devices with these ids; the product matches the one the module host
// serves in its default mode.
constexpr uint16_t kVendor = 0x4B56;
constexpr uint16_t kProduct = 0x0F09;
/* Bounds of one capture wait; the harness's own caps are longer. */
constexpr int kPollMs = 20;
// 60000 / 20 gives at most 3000 reads of the finger file per capture.
constexpr int kCaptureMs = 60000;

// The all-zero entry ends the id table handed to the framework in ops_configure.
usb_id g_ids[] = { { kVendor, kProduct, const_cast<char *>("emulated module") }, { 0, 0, nullptr } };
std::string g_fingerFile;
// stubStop sets this flag, and open, enroll and compare clear it as they start, so a stop sent
// before an operation begins is forgotten.
std::atomic<bool> g_stop{ false };

void sleepMs(int ms)
{
	timespec ts{ ms / 1000, (ms % 1000) * 1000000L };
	nanosleep(&ts, nullptr);
}

// A missing or unreadable file, or an empty first line, gives an empty string, meaning no finger.
// Only up to 127 characters of the first line are read, and trailing newlines and spaces are
// stripped, so "7 \n" becomes "7".
std::string fingerOnSensor()
{
	std::string finger;
	if (FILE *f = std::fopen(g_fingerFile.c_str(), "r")) {
		char line[128] = {};
		if (std::fgets(line, sizeof(line), f))
			finger = line;
		std::fclose(f);
	}
	while (!finger.empty() && (finger.back() == '\n' || finger.back() == ' '))
		finger.pop_back();
	return finger;
}

/* Waits for a finger; empty when stopped or after the bound. */
std::string capture(bio_dev *dev)
{
	for (int waited = 0; waited < kCaptureMs; waited += kPollMs) {
		// The stop is checked before each read, so a stop ends the wait within one poll interval.
		if (g_stop.load() || bio_is_stop_by_user(dev))
			return {};
		std::string finger = fingerOnSensor();
		if (!finger.empty())
			return finger;
		sleepMs(kPollMs);
	}
	return {};
}

// A fresh libusb context is opened per call, so the result reflects the bus as this process sees
// it now. If libusb fails to initialise, the count is 0.
int countModules()
{
	libusb_context *ctx = nullptr;
	if (libusb_init(&ctx) != 0)
		return 0;
	libusb_device **list = nullptr;
	ssize_t n = libusb_get_device_list(ctx, &list);
	int found = 0;
	for (ssize_t i = 0; i < n; ++i) {
		libusb_device_descriptor desc{};
		if (libusb_get_device_descriptor(list[i], &desc) == 0 && desc.idVendor == kVendor &&
		    desc.idProduct == kProduct)
			++found;
	}
	// A negative n means no list was allocated, so there is nothing to free.
	if (n >= 0)
		libusb_free_device_list(list, 1);
	libusb_exit(ctx);
	return found;
}

// Each call opens and closes its own database connection, and the caller must free the returned
// list.
feature_info *readFeatures(bio_dev *dev, int uid, int first, int last)
{
	sqlite3 *db = bio_sto_connect_db();
	feature_info *list = bio_sto_get_feature_info(db, uid, dev->bioinfo.biotype, dev->device_name,
						      first, last);
	bio_sto_disconnect_db(db);
	return list;
}

/* The first feature whose sample equals the finger, or null. */
const feature_info *findMatch(const feature_info *list, const std::string &finger)
{
	// Every sample of every feature is scanned, and the first hit in list order wins.
	for (const feature_info *f = list; f; f = f->next)
		for (const feature_sample *s = f->sample; s; s = s->next)
			if (s->data && finger == s->data)
				return f;
	return nullptr;
}

int stubDriverInit(bio_dev *) { return 0; }
void stubFree(bio_dev *) {}
int stubDiscover(bio_dev *) { return countModules(); }
void stubClose(bio_dev *dev) { bio_set_dev_status(dev, DEVS_COMM_IDLE); }
const char *stubNoText(bio_dev *) { return nullptr; }
void stubAttach(bio_dev *) {}
void stubDetach(bio_dev *) {}

int stubOpen(bio_dev *dev)
{
	g_stop = false;
	const int found = countModules();
	// Open succeeds only when at least one matching module is on the bus.
	bio_set_all_abs_status(dev, DEVS_COMM_IDLE, found ? OPS_OPEN_SUCCESS : OPS_OPEN_FAIL, 0);
	return found ? 0 : -1;
}

int stubEnroll(bio_dev *dev, OpsActions, int uid, int idx, char *name)
{
	g_stop = false;
	bio_set_dev_status(dev, DEVS_ENROLL_DOING);
	const std::string finger = capture(dev);
	if (finger.empty()) {
		bio_set_all_abs_status(dev, DEVS_COMM_IDLE, OPS_ENROLL_STOP_BY_USER,
				       OPS_ENROLL_STOP_BY_USER);
		return -1;
	}
	feature_info *info = bio_sto_new_feature_info(uid, dev->bioinfo.biotype, dev->device_name, idx,
						      name);
	// The captured text becomes sample 0 of the new feature.
	info->sample = bio_sto_new_feature_sample(0, const_cast<char *>(finger.c_str()));
	sqlite3 *db = bio_sto_connect_db();
	const int stored = bio_sto_set_feature_info(db, info);
	bio_sto_disconnect_db(db);
	// The list is freed whether or not the store succeeded.
	bio_sto_free_feature_info_list(info);
	const int result = stored == 0 ? OPS_ENROLL_SUCCESS : OPS_ENROLL_FAIL;
	bio_set_all_abs_status(dev, DEVS_COMM_IDLE, result, result);
	return stored == 0 ? 0 : -1;
}

// Verify and identify share this routine and pass in their own status codes. Features are read
// before the wait, and the result is stopped if the capture is empty, match if a sample equals the
// finger, and noMatch otherwise.
int compare(bio_dev *dev, int doing, int match, int noMatch, int stopped, int uid, int first,
	    int last, int *matchedIndex)
{
	g_stop = false;
	bio_set_dev_status(dev, doing);
	feature_info *list = readFeatures(dev, uid, first, last);
	const std::string finger = capture(dev);
	const feature_info *hit = finger.empty() ? nullptr : findMatch(list, finger);
	const int result = finger.empty() ? stopped : hit ? match : noMatch;
	if (hit && matchedIndex)
		*matchedIndex = hit->index;
	bio_sto_free_feature_info_list(list);
	bio_set_all_abs_status(dev, DEVS_COMM_IDLE, result, result);
	return hit ? 0 : -1;
}

int stubVerify(bio_dev *dev, OpsActions, int uid, int idx)
{
	// The match outcome reaches the framework only through the status set in compare, since verify
	// returns 0 either way.
	compare(dev, DEVS_VERIFY_DOING, OPS_VERIFY_MATCH, OPS_VERIFY_NO_MATCH,
		OPS_VERIFY_STOP_BY_USER, uid, idx, idx, nullptr);
	return 0;
}

int stubIdentify(bio_dev *dev, OpsActions, int uid, int first, int last)
{
	int index = -1;
	if (compare(dev, DEVS_IDENTIFY_DOING, OPS_IDENTIFY_MATCH, OPS_IDENTIFY_NO_MATCH,
		    OPS_IDENTIFY_STOP_BY_USER, uid, first, last, &index) != 0)
		return -1;
	// A match returns the uid; the matched index written by compare is not passed on.
	return uid;
}

feature_info *stubSearch(bio_dev *dev, OpsActions, int, int, int)
{
	// Search is not supported: it reports OPS_SEARCH_ERROR and returns null.
	bio_set_all_abs_status(dev, DEVS_COMM_IDLE, OPS_SEARCH_ERROR, OPS_SEARCH_ERROR);
	return nullptr;
}

int stubClean(bio_dev *dev, OpsActions, int uid, int first, int last)
{
	bio_set_dev_status(dev, DEVS_CLEAN_DOING);
	sqlite3 *db = bio_sto_connect_db();
	const int ret = bio_sto_clean_feature_info(db, uid, dev->bioinfo.biotype, dev->device_name,
						   first, last);
	bio_sto_disconnect_db(db);
	const int result = ret == 0 ? OPS_CLEAN_SUCCESS : OPS_CLEAN_FAIL;
	bio_set_all_abs_status(dev, DEVS_COMM_IDLE, result, result);
	return ret == 0 ? 0 : -1;
}

feature_info *stubFeatureList(bio_dev *dev, OpsActions, int uid, int first, int last)
{
	bio_set_dev_status(dev, DEVS_GET_FLIST_DOING);
	feature_info *list = readFeatures(dev, uid, first, last);
	bio_set_all_abs_status(dev, DEVS_COMM_IDLE, OPS_GET_FLIST_SUCCESS, OPS_GET_FLIST_SUCCESS);
	return list;
}

int stubStop(bio_dev *, int)
{
	// Only the flag is set here; a running capture notices it within kPollMs.
	g_stop = true;
	return 0;
}

} /* namespace */

// Default visibility exports this symbol, which the service looks up by name.
extern "C" __attribute__((visibility("default"))) int ops_configure(bio_dev *dev, GKeyFile *conf)
{
	dev->driver_id = bio_get_empty_driver_id();
	dev->device_name = bio_new_string(const_cast<char *>(kSection));
	dev->full_name = bio_new_string(const_cast<char *>("Service harness stub"));
	dev->drv_api_version = { 0, 10, 2 };
	dev->bioinfo.biotype = BioT_FingerPrint;
	dev->bioinfo.stotype = StoT_OS;
	dev->bioinfo.eigtype = EigT_Data;
	dev->bioinfo.vertype = VerT_Software;
	dev->bioinfo.idtype = IdT_Software;
	dev->bioinfo.bustype = BusT_USB;
	dev->usb_info.id_table = g_ids;

	gchar *path = g_key_file_get_string(conf, kSection, "FingerFile", nullptr);
	// A missing key is stored as an empty path, so fingerOnSensor's fopen fails and no finger is
	// ever seen.
	g_fingerFile = path ? path : "";
	g_free(path);

	dev->ops_configure = ops_configure;
	dev->ops_driver_init = stubDriverInit;
	dev->ops_free = stubFree;
	dev->ops_discover = stubDiscover;
	dev->ops_open = stubOpen;
	dev->ops_close = stubClose;
	// Capture and rename are left null, so the framework sees neither operation.
	dev->ops_capture = nullptr;
	dev->ops_enroll = stubEnroll;
	dev->ops_verify = stubVerify;
	dev->ops_identify = stubIdentify;
	dev->ops_search = stubSearch;
	dev->ops_clean = stubClean;
	dev->ops_get_feature_list = stubFeatureList;
	dev->ops_feature_rename = nullptr;
	dev->ops_stop_by_user = stubStop;
	dev->ops_get_dev_status_mesg = stubNoText;
	dev->ops_get_ops_result_mesg = stubNoText;
	dev->ops_get_notify_mid_mesg = stubNoText;
	dev->ops_attach = stubAttach;
	dev->ops_detach = stubDetach;

	bio_set_dev_status(dev, DEVS_COMM_IDLE);
	bio_set_ops_result(dev, OPS_COMM_SUCCESS);
	bio_set_notify_mid(dev, 0);
	// Whether the device is enabled is decided from the same configuration.
	dev->enable = bio_dev_is_enable(dev, conf);
	return 0;
}
