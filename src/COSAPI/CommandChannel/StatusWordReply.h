/* Replies that end in a status word: data, then SW1 SW2. */
#ifndef COSAPI_COMMANDCHANNEL_STATUSWORDREPLY_H
#define COSAPI_COMMANDCHANNEL_STATUSWORDREPLY_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSRet.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

namespace cosapi {

/* Sets the reply's status word from the last two bytes and delivers the
 * bytes before them; fewer than two bytes is RECEIVE_DATA_INVALID. */
template<typename Set>
COSRet deliverStatusWordReply(const unsigned char *in, size_t inLength, Set &reply)
{
	if (inLength < 2)
		return COS_RECEIVE_DATA_INVALID;
	const size_t dataLength = inLength - 2;
	ByteReader r(in, inLength);
	const unsigned char *data = nullptr;
	uint16_t statusWord = 0;
	if (!r.view(dataLength, data) || !r.be16(statusWord))
		return COS_RECEIVE_DATA_INVALID;
	reply.setStatusWord(statusWord);
	return reply.deliverResponse(data, dataLength);
}

} /* namespace cosapi */

#endif
