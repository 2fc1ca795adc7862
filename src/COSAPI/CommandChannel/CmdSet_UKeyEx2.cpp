/*
 * Builds the extended APDU command set whose layout leaves out the marker.
 */
#include "COSAPI/CommandChannel/CmdSet_UKeyEx2.h"

CmdSet_UKeyEx2::CmdSet_UKeyEx2() : CmdSetApdu(kName, Layout::ExtendedNoMarker)
{
}

CmdSet_UKeyEx2::~CmdSet_UKeyEx2() = default;
