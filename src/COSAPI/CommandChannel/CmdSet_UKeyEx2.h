/* Extended APDU without the 00 marker. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_UKEYEX2_H
#define COSAPI_COMMANDCHANNEL_CMDSET_UKEYEX2_H

#include "COSAPI/CommandChannel/CmdSetApdu.h"

/* Adds no members of its own; it differs from the other extended sets only in the layout its
   constructor passes to CmdSetApdu. */
class CmdSet_UKeyEx2 : public CmdSetApdu
{
public:
	static constexpr const char *kName = "CMDSET_UKEYEX2";

	CmdSet_UKeyEx2();
	~CmdSet_UKeyEx2() override;
};

#endif
