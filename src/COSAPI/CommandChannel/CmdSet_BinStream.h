/* Raw bytes; the WBF framing puts its tagged-frame prefix in front, the serial channels send them as they are. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_BINSTREAM_H
#define COSAPI_COMMANDCHANNEL_CMDSET_BINSTREAM_H

#include "COSAPI/CommandChannel/CmdSetRawBytes.h"

class CmdSet_BinStream : public CmdSetRawBytes
{
public:
	static constexpr const char *kName = "CMDSET_BINSTREAM";

	CmdSet_BinStream() : CmdSetRawBytes(kName) {}
};

#endif
