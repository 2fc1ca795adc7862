/*
 * Keeps a fixed array of capacity records for a key's finger list and the number read into it.
 * reread fills the array through a reader the caller passes in. newFinger asks FPAPI::findDiff for
 * the record this list has and the baseline lacks. handOutSlots turns slot bytes into records.
 */
#include "COSAPI/FingerprintAPI/Key/KeyFingerList.h"

#include "COSAPI/API/FPAPI.h"
#include "COSAPI/COSAPI.h"
#include "COSAPI/KeyApdu/KeyWire.h"

KeyFingerList::KeyFingerList()
{
	// On failure records_ stays null, so capacity is 0 and valid() is false.
	if (COSAPI_NewFPRecord(cosapi::keywire::kListCapacity, &records_) != COS_OK)
		records_ = nullptr;
}

KeyFingerList::~KeyFingerList()
{
	COSAPI_DeleteFPRecord(records_, cosapi::keywire::kListCapacity);
	records_ = nullptr;
}

size_t KeyFingerList::capacity() const
{
	return records_ ? cosapi::keywire::kListCapacity : 0;
}

COSRet KeyFingerList::reread(const ListRead &read)
{
	// The reader takes the capacity as its buffer size and writes back the count.
	count_ = capacity();
	COSRet ret = read(records_, &count_);
	if (ret != COS_OK)
		invalidate();
	return ret;
}

COSRet KeyFingerList::newFinger(const KeyFingerList &baseline, _COSAPI_FPRecord *record) const
{
	// Room for exactly one record, the new finger.
	size_t capacity = 1;
	return FPAPI::findDiff(records_, count_, baseline.records_, baseline.count_, record,
			       &capacity);
}

COSRet KeyFingerList::handOutSlots(const std::vector<unsigned char> &slots,
				   _COSAPI_FPRecord *records, size_t *count, const SlotFill &fill)
{
	const size_t n = slots.size();
	if (!records) {
		*count = n;
		return COS_OK;
	}
	if (*count < n) {
		*count = n;
		return COS_BUFFER_TOO_SMALL;
	}
	for (size_t i = 0; i < n; ++i) {
		COSRet ret = fill ? fill(records[i], slots[i])
				  : COSAPI_InitFPRecord_Index(&records[i], slots[i]);
		if (ret != COS_OK)
			return ret;
	}
	*count = n;
	return COS_OK;
}
