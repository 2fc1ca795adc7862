/*
 * Builds the simple serial adapter: raw bytes, with the reply's length taken from the response
 * length of the reply set.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_SerialSimple.h"

#include "COSAPI/CommandChannel/CmdProtocal_SerialSimple.h"

BaseAPIEx_SerialSimple::BaseAPIEx_SerialSimple()
	: BaseAPIEx_PlainSerialChannel(std::make_unique<CmdProtocal_SerialSimple>(),
				       ReplyEnd::ResponseLength)
{
	// The channel key gets buffers so the adapter has the same shape as the others; the framing
	// never uses it.
	channelCrypt_.allocateBuffers();
}

BaseAPIEx_SerialSimple::~BaseAPIEx_SerialSimple() = default;
