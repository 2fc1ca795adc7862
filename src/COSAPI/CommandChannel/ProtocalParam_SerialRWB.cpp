/*
 * Defines the out-of-line destructor of the empty SerialRWB framing record.
 */
#include "COSAPI/CommandChannel/ProtocalParam_SerialRWB.h"

ProtocalParam_SerialRWB::~ProtocalParam_SerialRWB() = default;
