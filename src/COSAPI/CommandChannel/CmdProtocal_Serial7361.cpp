/*
 * Everything except the destructor is inherited from CmdProtocalPassThrough.
 */
#include "COSAPI/CommandChannel/CmdProtocal_Serial7361.h"

CmdProtocal_Serial7361::~CmdProtocal_Serial7361() = default;
