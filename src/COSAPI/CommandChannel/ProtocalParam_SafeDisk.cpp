/*
 * Out-of-line destructor of the secure-disk sector framing record.
 */
#include "COSAPI/CommandChannel/ProtocalParam_SafeDisk.h"

ProtocalParam_SafeDisk::~ProtocalParam_SafeDisk() = default;
