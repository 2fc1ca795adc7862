/* Commands of the secure-element TF card: class 80 extended APDUs. */
#ifndef COSAPI_DEVICEAPI_TFCARD_TFCARDWIRE_H
#define COSAPI_DEVICEAPI_TFCARD_TFCARDWIRE_H

#include <cstddef>
#include <cstdint>

namespace cosapi::tfcard {

constexpr uint8_t kCla = 0x80;
constexpr uint8_t kInsVerifyPin = 0x20;   /* also the retry-count query, empty body */
constexpr uint8_t kInsSetPin = 0x8A;      /* P1 0: initialise, P1 1: change */
constexpr uint8_t kInsPinInitState = 0x8C;
constexpr uint8_t kInsClearPinState = 0x8E;
constexpr uint8_t kP1InitPin = 0x00;
constexpr uint8_t kP1ChangePin = 0x01;
/* Marks the new PIN inside the set-PIN body. */
constexpr uint8_t kNewPinTag = 0x0A;

constexpr size_t kMinPinLength = 1;
constexpr size_t kMaxPinLength = 32;

constexpr uint16_t kStatusOk = 0x9000;

} /* namespace cosapi::tfcard */

#endif
