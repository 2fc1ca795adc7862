/* Commands and time-outs of the image modules (match-on-host, sensor-only
 * and firmware-enrolled modules) in the fingerprint-module command set. */
#ifndef COSAPI_FINGERPRINTAPI_IMAGEMODULEWIRE_H
#define COSAPI_FINGERPRINTAPI_IMAGEMODULEWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi {
namespace imagewire {

constexpr uint8_t kCmdCaptureStart = 0x20;
constexpr uint8_t kCaptureStartArg = 0x01;
constexpr uint8_t kCmdFetchImage = 0x21;
constexpr uint8_t kCmdFrame = 0x22;
constexpr uint8_t kCmdCalibrate = 0x40;
constexpr uint8_t kCmdImageKind0 = 0x43;
constexpr uint8_t kCmdImageKind1 = 0x44;
constexpr uint8_t kCmdImageKind2 = 0x45;
constexpr uint8_t kCmdGetSensorParam = 0x46;
constexpr uint8_t kCmdSetSensorParam = 0x47;
constexpr uint8_t kCmdAbort = 0xF2;

constexpr size_t kSensorParamBytes = 16;

constexpr uint64_t kCalibrateMs = 5000;
constexpr uint64_t kAbortMs = 1000;
constexpr uint64_t kImageMs = 60000;
constexpr uint64_t kFrameMs = 4000;
constexpr uint64_t kFetchMs = 4000;

} /* namespace imagewire */
} /* namespace cosapi */

#endif
