/* What the serial fingerprint-module device APIs add to the shared device
 * command set (FPModuleDevCmd.h): the time-outs of their exchanges, the
 * device information the match-on-host modules report as fixed values. */
#ifndef COSAPI_DEVICEAPI_SERIALFPMODULEDEVCMD_H
#define COSAPI_DEVICEAPI_SERIALFPMODULEDEVCMD_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/DeviceAPI/FPModuleDevCmd.h"

namespace cosapi {
namespace fpdev {
namespace serial {

/* The _COSAPI_DevInfo request flags these families fill (no chip id). */
constexpr uint32_t kSupportedDevInfo = 0x169818;

/* --- exchange time-outs, milliseconds; 0 keeps the caller's context --- */
constexpr uint32_t kCallersTimeout = 0;
constexpr uint32_t kInfoTimeoutMs = 300;
constexpr uint32_t kFormatTimeoutMs = 1000;
constexpr uint32_t kKeyTimeoutMs = 800;       /* 0xB4, 0xB5, 0xB0 of the MOC modules */
constexpr uint32_t kG3ClearTimeoutMs = 30000; /* a G3 module erases before it answers */
constexpr uint32_t kMocCalibrateTimeoutMs = 300;
constexpr uint32_t kMohCalibrateTimeoutMs = 800;

/* --- device information match-on-host modules do not report --- */
constexpr uint32_t kFixedRecordCapacity = 1000;
constexpr uint32_t kFixedFirstRecordIndex = 0;
constexpr uint32_t kMohModuleValueA = 16;
constexpr uint32_t kMohModuleValueB = 15;
constexpr uint32_t kMoh80ModuleValue = 16;

} /* namespace serial */
} /* namespace fpdev */
} /* namespace cosapi */

#endif
