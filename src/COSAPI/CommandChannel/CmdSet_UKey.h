/* Short APDU: one-byte Lc and Le. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_UKEY_H
#define COSAPI_COMMANDCHANNEL_CMDSET_UKEY_H

#include "COSAPI/CommandChannel/CmdSetApdu.h"

class CmdSet_UKey : public CmdSetApdu
{
public:
	static constexpr const char *kName = "CMDSET_UKEY";

	CmdSet_UKey();
	~CmdSet_UKey() override;
};

#endif
