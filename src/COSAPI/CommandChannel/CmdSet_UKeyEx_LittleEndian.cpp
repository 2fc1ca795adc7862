/*
 * Builds the extended APDU command set that writes lengths low byte first.
 */
#include "COSAPI/CommandChannel/CmdSet_UKeyEx_LittleEndian.h"

CmdSet_UKeyEx_LittleEndian::CmdSet_UKeyEx_LittleEndian() : CmdSetApdu(kName, Layout::ExtendedLittleEndian)
{
}

CmdSet_UKeyEx_LittleEndian::~CmdSet_UKeyEx_LittleEndian() = default;
