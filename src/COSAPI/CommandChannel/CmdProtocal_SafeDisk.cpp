/*
 * Sector framing that carries ready APDUs, with the lumo rules off.
 */
#include "COSAPI/CommandChannel/CmdProtocal_SafeDisk.h"

CmdProtocal_SafeDisk::CmdProtocal_SafeDisk() : CmdProtocal_Sector(Rules{ true, false })
{
}

CmdProtocal_SafeDisk::~CmdProtocal_SafeDisk() = default;
