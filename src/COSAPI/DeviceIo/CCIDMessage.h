/* The CCID bulk messages as the host builds and reads them: the request
 * header, the checks on a reply, the copy of its data, and the slot-change
 * notification. Pure functions over byte spans. */
#ifndef COSAPI_DEVICEIO_CCIDMESSAGE_H
#define COSAPI_DEVICEIO_CCIDMESSAGE_H

#include <cstddef>
#include <cstdint>
#include <functional>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/DeviceIoRet.h"

namespace cosapi {
namespace ccid {

/* Appends the 10-byte header of a message to slot 0: type, data length,
 * slot, sequence number and three zero bytes. False if it does not fit. */
bool CCID_Inner_MakeHeader(ByteWriter &out, uint8_t type, uint32_t dataLength, uint8_t sequence);

/* The reply status map: no reply ARGUMENTBAD, under 10 bytes
 * RECEIVE_DATA_INVALID, an error byte or a failed command status
 * DEV_COMMAND_FAIL, else OK. */
DeviceIoRet CCID_Inner_Ret_CCID2DeviceIo_Status(const uint8_t *reply, size_t received);

/* What one message read from the bulk IN endpoint means to the exchange
 * that sent sequence number `sequence`. */
enum class ReplyKind {
	Final,         /* the exchange ends with `result` */
	Stale,         /* a late reply to an earlier message: read again */
	TimeExtension, /* the reader asks for more time: read again */
};
ReplyKind CCID_Inner_ClassifyReply(const uint8_t *reply, size_t received, uint8_t sequence,
				   DeviceIoRet &result);

/* The data of an accepted reply (its length field says how much follows
 * the header): RECEIVE_DATA_INVALID when fewer bytes came; with a buffer,
 * BUFFER_TOO_SMALL when *outLength is shorter, else copied. The data
 * length is written back in every case but the first. */
DeviceIoRet CCID_Inner_CopyReplyData(const uint8_t *reply, size_t received, unsigned char *out,
				     size_t *outLength);

/* Calls report(slot, present) for every slot whose changed bit is set in a
 * slot-change notification; false when the message is not one. */
bool CCID_Inner_DecodeSlotChange(const uint8_t *message, size_t length,
				 const std::function<void(unsigned slot, bool present)> &report);

} /* namespace ccid */
} /* namespace cosapi */

#endif
