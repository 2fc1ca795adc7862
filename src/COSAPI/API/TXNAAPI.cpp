/*
 * Defines only the virtual TXNAAPI destructor; every template operation is pure virtual.
 */
#include "COSAPI/API/TXNAAPI.h"

TXNAAPI::~TXNAAPI() = default;
