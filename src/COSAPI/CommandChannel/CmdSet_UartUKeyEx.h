/* Extended APDU of the UART keys; the WBF framing carries it inside a module frame. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_UARTUKEYEX_H
#define COSAPI_COMMANDCHANNEL_CMDSET_UARTUKEYEX_H

#include "COSAPI/CommandChannel/CmdSetApdu.h"

class CmdSet_UartUKeyEx : public CmdSetApdu
{
public:
	static constexpr const char *kName = "CMDSET_UARTUKEYEX";

	CmdSet_UartUKeyEx();
	~CmdSet_UartUKeyEx() override;
};

#endif
