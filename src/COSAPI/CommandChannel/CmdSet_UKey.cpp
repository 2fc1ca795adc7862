/*
 * Builds the short-layout APDU command set under its own name.
 */
#include "COSAPI/CommandChannel/CmdSet_UKey.h"

CmdSet_UKey::CmdSet_UKey() : CmdSetApdu(kName, Layout::Short)
{
}

CmdSet_UKey::~CmdSet_UKey() = default;
