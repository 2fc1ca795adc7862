/*
 * Defines only the virtual SPIAPI destructor; every SPI operation is pure virtual.
 */
#include "COSAPI/API/SPIAPI.h"

SPIAPI::~SPIAPI() = default;
