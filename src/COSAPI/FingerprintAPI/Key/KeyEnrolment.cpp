/*
 * Keeps the finger-list bookkeeping of an enrolment. start takes a snapshot of the key's list
 * before it sends the start command. newFinger rereads the list and compares it with that
 * snapshot.
 */
#include "COSAPI/FingerprintAPI/Key/KeyEnrolment.h"

#include "COSAPI/API/FPAPI.h"

namespace {

KeyFingerList::ListRead listOf(FPAPI &key, void *handle, void *context)
{
	// The reader captures key by reference, so it must not outlive key. reread uses it at once.
	return [&key, handle, context](_COSAPI_FPRecord *records, size_t *count) {
		return key.getFPList(handle, context, records, count);
	};
}

} /* namespace */

COSRet KeyEnrolment::start(FPAPI &key, void *handle, void *context,
			   const std::function<COSRet()> &sendStart)
{
	const COSRet ret = started_.reread(listOf(key, handle, context));
	if (ret != COS_OK)
		return ret;
	return sendStart();
}

COSRet KeyEnrolment::newFinger(FPAPI &key, void *handle, void *context,
			       _COSAPI_FPRecord *record)
{
	const COSRet ret = current_.reread(listOf(key, handle, context));
	if (ret != COS_OK)
		return ret;
	return current_.newFinger(started_, record);
}
