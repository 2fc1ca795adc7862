/*
 * Out-of-line destructor of the empty Serial7361 framing record.
 */
#include "COSAPI/CommandChannel/ProtocalParam_Serial7361.h"

ProtocalParam_Serial7361::~ProtocalParam_Serial7361() = default;
