/*
 * Out-of-line virtual destructor of the root framing record.
 */
#include "COSAPI/CommandChannel/ProtocalParam.h"

ProtocalParam::~ProtocalParam() = default;
