/* A key's finger list as the key classes keep it: 128 records made with
 * COSAPI_NewFPRecord and freed with COSAPI_DeleteFPRecord, and the number
 * of valid ones. A list read that failed leaves no baseline (count 0), so
 * the count never exceeds the records. */
#ifndef COSAPI_FINGERPRINTAPI_KEY_KEYFINGERLIST_H
#define COSAPI_FINGERPRINTAPI_KEY_KEYFINGERLIST_H

#include <cstddef>
#include <functional>
#include <vector>

#include "COSAPI/COSAPIType.h"
#include "COSAPI/COSRet.h"

class KeyFingerList
{
public:
	KeyFingerList();
	~KeyFingerList();

	KeyFingerList(const KeyFingerList &) = delete;
	KeyFingerList &operator=(const KeyFingerList &) = delete;

	/* False when the records could not be made. */
	bool valid() const { return records_ != nullptr; }
	_COSAPI_FPRecord *records() { return records_; }
	const _COSAPI_FPRecord *records() const { return records_; }
	size_t capacity() const;
	/* The capacity before a read, the number read after it. */
	size_t &count() { return count_; }
	size_t count() const { return count_; }
	/* After a failed read: no valid records. */
	void invalidate() { count_ = 0; }

	/* Reads the list anew through the key's own list read; a failed read
	 * leaves no baseline. */
	using ListRead = std::function<COSRet(_COSAPI_FPRecord *, size_t *)>;
	COSRet reread(const ListRead &read);
	/* The one finger in this list that is not in the baseline. */
	COSRet newFinger(const KeyFingerList &baseline, _COSAPI_FPRecord *record) const;

	/* Hands a reply of slot bytes out as records, index records unless the
	 * key fills them otherwise: no records only counts, too few is
	 * BUFFER_TOO_SMALL with the number needed. */
	using SlotFill = std::function<COSRet(_COSAPI_FPRecord &, unsigned char)>;
	static COSRet handOutSlots(const std::vector<unsigned char> &slots,
				   _COSAPI_FPRecord *records, size_t *count,
				   const SlotFill &fill = nullptr);

private:
	_COSAPI_FPRecord *records_ = nullptr;
	size_t count_ = 0;
};

#endif
