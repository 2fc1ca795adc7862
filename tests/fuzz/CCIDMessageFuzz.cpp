/* Bulk-IN messages of a CCID reader as the host reads them: the reply
 * checks, the copy of the reply data and the slot-change notification.
 * Input: sequence number the exchange expects, message. */
#include "COSAPI/DeviceIo/CCIDMessage.h"
#include "FuzzInput.h"

using namespace fuzzsupport;
using namespace cosapi::ccid;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	Splitter split(data, size);
	const uint8_t sequence = split.byte();
	const ExactCopy message = split.rest();

	CCID_Inner_Ret_CCID2DeviceIo_Status(message.data(), message.size());
	DeviceIoRet result = 0;
	const ReplyKind kind =
		CCID_Inner_ClassifyReply(message.data(), message.size(), sequence, result);
	if (kind == ReplyKind::Final && result == DEVIO_OK) {
		size_t length = 0;
		CCID_Inner_CopyReplyData(message.data(), message.size(), nullptr, &length);
		unsigned char out[300];
		length = sizeof out;
		if (CCID_Inner_CopyReplyData(message.data(), message.size(), out, &length) ==
		    DEVIO_OK)
			require(length <= sizeof out && length <= message.size());
	}
	CCID_Inner_DecodeSlotChange(message.data(), message.size(),
				    [](unsigned, bool) {});
	return 0;
}
