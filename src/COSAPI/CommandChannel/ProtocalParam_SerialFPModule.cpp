/*
 * Out-of-line destructor of the empty serial fingerprint-module framing record.
 */
#include "COSAPI/CommandChannel/ProtocalParam_SerialFPModule.h"

ProtocalParam_SerialFPModule::~ProtocalParam_SerialFPModule() = default;
