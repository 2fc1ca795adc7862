/*
 * Builds the extended-layout APDU command set under its own name.
 */
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"

CmdSet_UKeyEx::CmdSet_UKeyEx() : CmdSetApdu(kName, Layout::Extended)
{
}

CmdSet_UKeyEx::~CmdSet_UKeyEx() = default;
