/* Adapter of the 7361 boot ROM over the serial transport: the loader's
 * frames pass unchanged; a reply is a 4-byte header whose bytes 2-3
 * (big-endian) count the bytes that follow. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_SERIAL7361_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_SERIAL7361_H

#include "COSAPI/CommandChannel/BaseAPIEx_PlainSerialChannel.h"

class BaseAPIEx_Serial7361 : public BaseAPIEx_PlainSerialChannel
{
public:
	BaseAPIEx_Serial7361();
	~BaseAPIEx_Serial7361() override;
};

#endif
