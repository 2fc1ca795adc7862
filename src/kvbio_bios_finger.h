/* Fingers enrolled by the machine's firmware: a user's one finger as a
 * device record and as framework feature entries. */
#ifndef KVBIO_BIOS_FINGER_H
#define KVBIO_BIOS_FINGER_H

#include <cstddef>

#include "COSAPI/COSAPIType.h"
#include "kvbio_framework.h"

COSRet kvbio_bios_finger_read(bio_dev *dev, int uid, _COSAPI_FPRecord **list, size_t *count);
COSRet kvbio_bios_records_2_infolist(bio_dev *dev, int uid, const _COSAPI_FPRecord *records,
				     size_t count, feature_info **out);
COSRet kvbio_bios_verify_results_2_infolist(bio_dev *dev, int uid,
					    const _COSAPI_VerifyFPResult *results, size_t count,
					    feature_info **out);
COSRet kvbio_bios_read_infolist(bio_dev *dev, int uid, feature_info **out);

#endif
