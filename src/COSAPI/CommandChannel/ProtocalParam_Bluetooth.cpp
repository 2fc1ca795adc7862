/*
 * Out-of-line destructor of the field-less Bluetooth framing record.
 */
#include "COSAPI/CommandChannel/ProtocalParam_Bluetooth.h"

ProtocalParam_Bluetooth::~ProtocalParam_Bluetooth() = default;
