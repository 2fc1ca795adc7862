/*
 * Builds the 7361 adapter on the shared plain-serial channel, with replies ended by their length
 * header.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_Serial7361.h"

#include "COSAPI/CommandChannel/CmdProtocal_Serial7361.h"

BaseAPIEx_Serial7361::BaseAPIEx_Serial7361()
	: BaseAPIEx_PlainSerialChannel(std::make_unique<CmdProtocal_Serial7361>(),
				       ReplyEnd::LengthHeader)
{
}

BaseAPIEx_Serial7361::~BaseAPIEx_Serial7361() = default;
