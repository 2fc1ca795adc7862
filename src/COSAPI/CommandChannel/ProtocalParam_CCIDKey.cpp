/*
 * Out-of-line destructor of the CCID key framing record.
 */
#include "COSAPI/CommandChannel/ProtocalParam_CCIDKey.h"

ProtocalParam_CCIDKey::~ProtocalParam_CCIDKey() = default;
