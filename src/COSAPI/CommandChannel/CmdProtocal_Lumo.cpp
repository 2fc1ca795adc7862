/*
 * Sector framing with the lumo rules on and ready APDUs off.
 */
#include "COSAPI/CommandChannel/CmdProtocal_Lumo.h"

CmdProtocal_Lumo::CmdProtocal_Lumo() : CmdProtocal_Sector(Rules{ false, true })
{
}

CmdProtocal_Lumo::~CmdProtocal_Lumo() = default;
