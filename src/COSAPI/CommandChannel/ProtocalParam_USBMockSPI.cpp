/*
 * Defines the out-of-line destructor of the field-less mock-SPI bridge framing record.
 */
#include "COSAPI/CommandChannel/ProtocalParam_USBMockSPI.h"

ProtocalParam_USBMockSPI::~ProtocalParam_USBMockSPI() = default;
