/* Extended APDU with the 00 marker and lengths low byte first. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_UKEYEX_LITTLEENDIAN_H
#define COSAPI_COMMANDCHANNEL_CMDSET_UKEYEX_LITTLEENDIAN_H

#include "COSAPI/CommandChannel/CmdSetApdu.h"

class CmdSet_UKeyEx_LittleEndian : public CmdSetApdu
{
public:
	static constexpr const char *kName = "CMDSET_UKEYEX_LITTLEENDIAN";

	CmdSet_UKeyEx_LittleEndian();
	~CmdSet_UKeyEx_LittleEndian() override;
};

#endif
