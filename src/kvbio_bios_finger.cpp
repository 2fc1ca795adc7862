/*
 * Turns the firmware-enrolled fingers of a user into framework feature entries.
 * kvbio_bios_finger_read gets the device's records from the device manager's support object.
 * buildInfoList encodes each record into a feature_info through kvbio_record_2_feature_info,
 * taking the records from a record array or from verify results. kvbio_bios_read_infolist chains
 * the two steps and frees the record list.
 */
#include "kvbio_bios_finger.h"

#include <cstdio>

#include "devices/DeviceManager.h"
#include "devices/FingerDevice.h"
#include "devices/KvLog.h"
#include "kvbio_database.h"

namespace {

FingerDevice *deviceOf(bio_dev *dev)
{
	return dev ? static_cast<FingerDevice *>(dev->dev_priv) : nullptr;
}

/* One entry per record, each put in front of the list built so far. */
template <typename RecordAt>
COSRet buildInfoList(bio_dev *dev, int uid, size_t count, RecordAt recordAt, feature_info **out)
{
	// Entries come out reversed, so with three records the head is index 2. Each name is
	// finger_<uid>_<index>, cut by snprintf to 32 characters. On a failure the partial list is
	// freed and *out is left as it was.
	feature_info *head = nullptr;
	for (size_t i = 0; i < count; ++i) {
		char name[33];
		snprintf(name, sizeof(name), "finger_%d_%zu", uid, i);
		feature_info *info = nullptr;
		COSRet ret = kvbio_record_2_feature_info(dev, uid, static_cast<int>(i), name,
							 recordAt(i), &info);
		if (ret != COS_OK) {
			if (head)
				bio_sto_free_feature_info_list(head);
			return ret;
		}
		info->next = head;
		head = info;
	}
	*out = head;
	return COS_OK;
}

} /* namespace */

COSRet kvbio_bios_finger_read(bio_dev *dev, int uid, _COSAPI_FPRecord **list, size_t *count)
{
	KVLOG_ENTER();
	FingerDevice *device = deviceOf(dev);
	if (!device || !list || !count) {
		KVLOG_LEAVE(COS_ARGUMENTBAD);
		return COS_ARGUMENTBAD;
	}
	COSRet ret = DeviceManager::getInstance()->support().biosFingerRecords(uid, *device, list,
									    count);
	KVLOG_LEAVE(ret);
	return ret;
}

COSRet kvbio_bios_records_2_infolist(bio_dev *dev, int uid, const _COSAPI_FPRecord *records,
				     size_t count, feature_info **out)
{
	// *out is cleared before records is checked, so a caller also gets a null list on that
	// failure.
	if (!out)
		return COS_ARGUMENTBAD;
	*out = nullptr;
	if (!records)
		return COS_ARGUMENTBAD;
	return buildInfoList(dev, uid, count, [records](size_t i) { return &records[i]; }, out);
}

COSRet kvbio_bios_verify_results_2_infolist(bio_dev *dev, int uid,
					    const _COSAPI_VerifyFPResult *results, size_t count,
					    feature_info **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	*out = nullptr;
	if (!results)
		return COS_ARGUMENTBAD;
	return buildInfoList(dev, uid, count, [results](size_t i) { return &results[i].record; },
			     out);
}

COSRet kvbio_bios_read_infolist(bio_dev *dev, int uid, feature_info **out)
{
	KVLOG_ENTER();
	if (!dev || !deviceOf(dev) || !out) {
		KVLOG_LEAVE(COS_ARGUMENTBAD);
		return COS_ARGUMENTBAD;
	}
	*out = nullptr;
	_COSAPI_FPRecord *list = nullptr;
	size_t count = 0;
	COSRet ret = kvbio_bios_finger_read(dev, uid, &list, &count);
	if (ret == COS_OK)
		ret = kvbio_bios_records_2_infolist(dev, uid, list, count, out);
	// The record list is freed on every path, including when the read failed.
	FingerDevice::freeFPList(list, count);
	KVLOG_LEAVE(ret);
	return ret;
}
