/*
 * Out-of-line destructor of the index-file download Taveno record.
 */
#include "COSAPI/CommandChannel/ProtocalParam_7362TavenoCustom.h"

ProtocalParam_7362TavenoCustom::~ProtocalParam_7362TavenoCustom() = default;
