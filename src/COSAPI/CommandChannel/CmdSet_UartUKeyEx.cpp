/*
 * Builds the UART keys' command set on the extended APDU layout.
 */
#include "COSAPI/CommandChannel/CmdSet_UartUKeyEx.h"

CmdSet_UartUKeyEx::CmdSet_UartUKeyEx() : CmdSetApdu(kName, Layout::Extended)
{
}

CmdSet_UartUKeyEx::~CmdSet_UartUKeyEx() = default;
