/* Framing of the SerialSimple channel: the caller's bytes pass unchanged. */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_SERIALSIMPLE_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_SERIALSIMPLE_H

#include "COSAPI/CommandChannel/CmdProtocalPassThrough.h"

class CmdProtocal_SerialSimple : public CmdProtocalPassThrough
{
public:
	CmdProtocal_SerialSimple() = default;
	~CmdProtocal_SerialSimple() override;
};

#endif
