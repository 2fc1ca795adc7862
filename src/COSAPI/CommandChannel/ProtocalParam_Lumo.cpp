/*
 * Out-of-line destructor of the Lumo sector framing record.
 */
#include "COSAPI/CommandChannel/ProtocalParam_Lumo.h"

ProtocalParam_Lumo::~ProtocalParam_Lumo() = default;
