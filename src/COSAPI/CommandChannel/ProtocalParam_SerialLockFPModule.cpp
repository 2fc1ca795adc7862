/*
 * Out-of-line destructor of the empty serial lock-module framing record.
 */
#include "COSAPI/CommandChannel/ProtocalParam_SerialLockFPModule.h"

ProtocalParam_SerialLockFPModule::~ProtocalParam_SerialLockFPModule() = default;
