/*
 * Builds the RWB adapter on the shared plain-serial channel, where a line feed ends each reply.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_SerialRWB.h"

#include "COSAPI/CommandChannel/CmdProtocal_SerialRWB.h"

BaseAPIEx_SerialRWB::BaseAPIEx_SerialRWB()
	: BaseAPIEx_PlainSerialChannel(std::make_unique<CmdProtocal_SerialRWB>(),
				       ReplyEnd::LineFeed)
{
}

BaseAPIEx_SerialRWB::~BaseAPIEx_SerialRWB() = default;
