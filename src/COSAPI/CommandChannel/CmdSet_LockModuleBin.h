/* A ready lock packet without its checksum; the framing appends the sum. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_LOCKMODULEBIN_H
#define COSAPI_COMMANDCHANNEL_CMDSET_LOCKMODULEBIN_H

#include "COSAPI/CommandChannel/CmdSetRawBytes.h"

class CmdSet_LockModuleBin : public CmdSetRawBytes
{
public:
	static constexpr const char *kName = "CMDSET_LOCKMODULEBIN";

	CmdSet_LockModuleBin() : CmdSetRawBytes(kName) {}
};

#endif
