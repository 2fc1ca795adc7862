/* The two finger lists of an enrolment on a key: the list read before the
 * start and the list read once the key reports the enrolment done. The new
 * finger is the one the second holds that the first does not. Both lists
 * are read through the key API's own getFPList. */
#ifndef COSAPI_FINGERPRINTAPI_KEY_KEYENROLMENT_H
#define COSAPI_FINGERPRINTAPI_KEY_KEYENROLMENT_H

#include <functional>

#include "COSAPI/FingerprintAPI/Key/KeyFingerList.h"

class FPAPI;

class KeyEnrolment
{
public:
	/* False when the records of a list could not be made. */
	bool valid() const { return started_.valid() && current_.valid(); }

	/* Rereads the list the enrolment starts from, then sends the start; a
	 * failed read sends nothing. */
	COSRet start(FPAPI &key, void *handle, void *context,
		     const std::function<COSRet()> &sendStart);
	/* Rereads the key's list: the one finger new since the start. */
	COSRet newFinger(FPAPI &key, void *handle, void *context, _COSAPI_FPRecord *record);

private:
	KeyFingerList started_;
	KeyFingerList current_;
};

#endif
