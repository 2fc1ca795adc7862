/* A ready module-frame header and body; the framing appends the CRC. */
#ifndef COSAPI_COMMANDCHANNEL_CMDSET_SMODULEBIN_H
#define COSAPI_COMMANDCHANNEL_CMDSET_SMODULEBIN_H

#include "COSAPI/CommandChannel/CmdSetRawBytes.h"

class CmdSet_SModuleBin : public CmdSetRawBytes
{
public:
	static constexpr const char *kName = "CMDSET_SMODULEBIN";

	CmdSet_SModuleBin() : CmdSetRawBytes(kName) {}
};

#endif
