/*
 * Out-of-line destructor of the Halbo module framing record.
 */
#include "COSAPI/CommandChannel/ProtocalParam_HalboModule.h"

ProtocalParam_HalboModule::~ProtocalParam_HalboModule() = default;
