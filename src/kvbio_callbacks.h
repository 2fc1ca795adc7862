/* Progress callbacks that turn device codes into the framework's status,
 * result and notification codes, and the notification texts. */
#ifndef KVBIO_CALLBACKS_H
#define KVBIO_CALLBACKS_H

#include <atomic>
#include <cstddef>

#include "COSAPI/COSAPIType.h"
#include "kvbio_framework.h"

struct KvEnrollContext {
	bio_dev *dev;
	int uid;
	int index;
	const char *name;
	/* Set once the enrolled finger is in the feature database. */
	bool stored;
	/* Set once the enrolment's final result was reported. */
	bool ended;
};

struct KvVerifyContext {
	bio_dev *dev;
	int uid;
	int index;
};

struct KvIdentifyContext {
	bio_dev *dev;
	int uid;
	int first;
	int last;
	/* Owner of the matched entry, or -1. */
	int matchedUid;
};

struct KvSearchContext {
	bio_dev *dev;
	int uid;
	int first;
	int last;
	feature_info *list;
};

#ifdef __cplusplus
extern "C" {
#endif
unsigned int KVBio_Util_GetNotifyIdFromCOSRet(int code);
#ifdef __cplusplus
}
#endif

int kvbio_enroll_callback(int status, unsigned long progress, const _COSAPI_FPRecord *record,
			  void *user);
/* Reports the end of an enrolment that ended with status without a final
 * call of the callback (a start refused, or the duplicate check stopped or
 * failed). */
void kvbio_enroll_unreported_end(KvEnrollContext *ctx, int status);
int kvbio_verify_callback(int status, unsigned char final, const _COSAPI_VerifyFPResult *results,
			  unsigned long count, void *user);
int kvbio_identify_callback(int status, unsigned char final,
			    const _COSAPI_VerifyFPResult *results, unsigned long count, void *user);
int kvbio_search_callback(int status, unsigned char final, const _COSAPI_VerifyFPResult *results,
			  unsigned long count, void *user);
const char *ops_get_notify_mid_mesg(bio_dev *dev);
/* The text of one notification id, with the enrolment percentage when an
 * enrolment runs; written into the calling thread's own buffer. */
const char *kvbio_notify_text(int id, bool enrolling, size_t progress);

#endif
