/*
 * SKF key record: the HID key defaults with only the command byte changed.
 */
#include "COSAPI/CommandChannel/ProtocalParam_HIDSKFKey.h"

#include "COSAPI/CommandChannel/HIDKeyWire.h"

using namespace cosapi::hidwire;

ProtocalParam_HIDSKFKey::ProtocalParam_HIDSKFKey()
{
	commandByte = kSkfCommandByte;
}

ProtocalParam_HIDSKFKey::~ProtocalParam_HIDSKFKey() = default;
