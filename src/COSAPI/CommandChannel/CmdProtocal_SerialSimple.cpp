/*
 * Defines the out-of-line destructor; all framing is inherited from the pass-through base.
 */
#include "COSAPI/CommandChannel/CmdProtocal_SerialSimple.h"

CmdProtocal_SerialSimple::~CmdProtocal_SerialSimple() = default;
