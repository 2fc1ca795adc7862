/* Framing of the Serial7361 channel: the caller's bytes pass unchanged. */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_SERIAL7361_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_SERIAL7361_H

#include "COSAPI/CommandChannel/CmdProtocalPassThrough.h"

class CmdProtocal_Serial7361 : public CmdProtocalPassThrough
{
public:
	CmdProtocal_Serial7361() = default;
	~CmdProtocal_Serial7361() override;
};

#endif
