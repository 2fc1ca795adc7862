/* Wire constants of the CCID reader transport: the USB CCID bulk message
 * layout, the slot-change notification, the readers' USB ids and the
 * transport's sizes and waits. */
#ifndef COSAPI_DEVICEIO_CCIDWIRE_H
#define COSAPI_DEVICEIO_CCIDWIRE_H

#include <stddef.h>
#include <stdint.h>

/* Two reader vendors are build settings: override them with -D for a
 * product build; the defaults only keep the tables consistent. */
#ifndef COSAPI_USB_VID_CCID_VENDOR_P
#define COSAPI_USB_VID_CCID_VENDOR_P 0x4B50
#endif
#ifndef COSAPI_USB_VID_CCID_VENDOR_Q
#define COSAPI_USB_VID_CCID_VENDOR_Q 0x4B51
#endif

namespace cosapi {
namespace ccid {

/* USB interface class of smart-card readers. */
constexpr uint8_t kInterfaceClass = 0x0B;

/* Host to reader. */
constexpr uint8_t kIccPowerOn = 0x62;
constexpr uint8_t kIccPowerOff = 0x63;
constexpr uint8_t kGetSlotStatus = 0x65;
constexpr uint8_t kXfrBlock = 0x6F;
/* Reader to host, on the interrupt endpoint. */
constexpr uint8_t kNotifySlotChange = 0x50;

/* Every bulk message starts with this header. */
constexpr size_t kHeaderSize = 10;
constexpr size_t kOffsetType = 0;
constexpr size_t kOffsetLength = 1; /* 32-bit little-endian */
constexpr size_t kOffsetSlot = 5;
constexpr size_t kOffsetSequence = 6;
constexpr size_t kOffsetStatus = 7; /* replies: bStatus */
constexpr size_t kOffsetError = 8;  /* replies: bError */

/* bStatus bits 7..6 (bmCommandStatus). */
constexpr uint8_t kCommandStatusMask = 0xC0;
constexpr uint8_t kCommandFailed = 0x40;
constexpr uint8_t kTimeExtension = 0x80;

/* Every message goes to slot 0; power on asks for automatic voltage. */
constexpr uint8_t kSlot = 0;
constexpr uint8_t kPowerSelectAuto = 0;

/* Slot-change notification: two bits per slot, four slots per byte from
 * the lowest bits up. */
constexpr uint8_t kSlotPresentBit = 0x01;
constexpr uint8_t kSlotChangedBit = 0x02;
constexpr unsigned kSlotsPerByte = 4;

/* Sizes and waits. */
constexpr size_t kReceiveSize = 102400;
constexpr size_t kInterruptSize = 128;
constexpr unsigned kInterruptTimeoutMs = 50;
constexpr int kSettleMs = 100;
constexpr int kPollMs = 10;
constexpr size_t kEnumBufferSize = 131072;
constexpr size_t kPathMax = 511;          /* characters of a device path */
constexpr size_t kInterfaceStringMax = 511;
/* Bounds on the replies one exchange reads past: stale replies to earlier
 * messages, and the reader's requests for more time. */
constexpr unsigned kMaxStaleReplies = 16;
constexpr unsigned kMaxTimeExtensions = 1024;

/* USB ids of the two reader kinds. */
constexpr uint16_t kVendorP = COSAPI_USB_VID_CCID_VENDOR_P;
constexpr uint16_t kVendorQ = COSAPI_USB_VID_CCID_VENDOR_Q;
constexpr uint16_t kVendorCommonReader = 0x04E6;
constexpr uint16_t kVendorTHM = 0x0925;

} /* namespace ccid */
} /* namespace cosapi */

#endif
