/*
 * Builds the Taveno record with a zero tag and second value, and the wire command word.
 */
#include "COSAPI/CommandChannel/ProtocalParam_7362Taveno.h"

#include "COSAPI/CommandChannel/TavenoWire.h"

// The command word is copied from the first two bytes of the command APDU constant.
ProtocalParam_7362Taveno::ProtocalParam_7362Taveno()
	: tag(0), secondValue(0),
	  commandWord{ cosapi::tavenowire::kCommandApdu[0], cosapi::tavenowire::kCommandApdu[1] }
{
}

ProtocalParam_7362Taveno::~ProtocalParam_7362Taveno() = default;
