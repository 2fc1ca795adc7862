/*
 * Out-of-line destructor of the disk sector framing record.
 */
#include "COSAPI/CommandChannel/ProtocalParam_Sector.h"

ProtocalParam_Sector::~ProtocalParam_Sector() = default;
