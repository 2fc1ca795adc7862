/* Raw bytes sent with no prefix at all; the reply is every byte received. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_PUREBINSTREAM_H
#define COSAPI_COMMANDCHANNEL_CMDSET_PUREBINSTREAM_H

#include "COSAPI/CommandChannel/CmdSetRawBytes.h"

class CmdSet_PureBinStream : public CmdSetRawBytes
{
public:
	static constexpr const char *kName = "CMDSET_PUREBINSTREAM";

	CmdSet_PureBinStream() : CmdSetRawBytes(kName) {}
};

#endif
