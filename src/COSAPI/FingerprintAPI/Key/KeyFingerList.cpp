#include "COSAPI/FingerprintAPI/Key/KeyFingerList.h"

#include "COSAPI/COSAPI.h"
#include "COSAPI/KeyApdu/KeyWire.h"

KeyFingerList::KeyFingerList()
{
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
