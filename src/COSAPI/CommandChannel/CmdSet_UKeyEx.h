/* Extended APDU: a 00 marker before the first length, lengths high byte first. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_UKEYEX_H
#define COSAPI_COMMANDCHANNEL_CMDSET_UKEYEX_H

#include "COSAPI/CommandChannel/CmdSetApdu.h"

class CmdSet_UKeyEx : public CmdSetApdu
{
public:
	static constexpr const char *kName = "CMDSET_UKEYEX";

	CmdSet_UKeyEx();
	~CmdSet_UKeyEx() override;
};

#endif
