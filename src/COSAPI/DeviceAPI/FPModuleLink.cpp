/*
 * Holds the out-of-line virtual destructor of the fingerprint-module link interface.
 */
#include "COSAPI/DeviceAPI/FPModuleLink.h"

FPModuleLink::~FPModuleLink() = default;
