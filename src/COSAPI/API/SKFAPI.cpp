/*
 * Defines only the virtual SKFAPI destructor; no SKF operation has a body here.
 */
#include "COSAPI/API/SKFAPI.h"

SKFAPI::~SKFAPI() = default;
