/* Adapter of the RWB boot-ROM line protocol over the serial transport:
 * the read phase takes one byte per read up to the line feed. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_SERIALRWB_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_SERIALRWB_H

#include "COSAPI/CommandChannel/BaseAPIEx_PlainSerialChannel.h"

class BaseAPIEx_SerialRWB : public BaseAPIEx_PlainSerialChannel
{
public:
	BaseAPIEx_SerialRWB();
	~BaseAPIEx_SerialRWB() override;
};

#endif
