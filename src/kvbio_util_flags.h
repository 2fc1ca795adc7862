/* Persistent one-time marks kept in the configuration's operation logs:
 * the custom flags (firmware update, firmware download) and the per-serial
 * sensor calibration. */
#ifndef KVBIO_UTIL_FLAGS_H
#define KVBIO_UTIL_FLAGS_H

#include <cstddef>
#include <cstdint>
#include <functional>

#include "COSAPI/COSRet.h"

bool KVBio_Util_GetCustomFlag(const char *name);
void KVBio_Util_SetCustomFlag(const char *name);
bool KVBio_Util_GetUpdateFWFlag();
void KVBio_Util_SetUpdateFWFlag();
bool KVBio_Util_GetDownloadFWFlag();
void KVBio_Util_SetDownloadFWFlag();

/* Calibrates once per device serial: runs `calibrate` unless a "calibrate"
 * entry with this serial's upper-case hex text exists, and records the entry
 * when it succeeded. The device wrapper passes the 32-byte serial of its
 * cached device information. */
COSRet KVBio_Util_SmartCalibrateSerial(const uint8_t *serial, size_t serialLen,
				       const std::function<COSRet()> &calibrate);

#endif
