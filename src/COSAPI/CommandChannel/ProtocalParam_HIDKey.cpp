/*
 * Fills the HID key framing record with the HID key wire defaults.
 */
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"

#include "COSAPI/CommandChannel/HIDKeyWire.h"

using namespace cosapi::hidwire;

// The match and error-byte fields keep their in-class defaults, so matching is on and there is no
// error byte.
ProtocalParam_HIDKey::ProtocalParam_HIDKey()
	: sendHeader(kHeader, kHeader + kHeaderLength),
	  recvHeader(kHeader, kHeader + kHeaderLength),
	  commandBytePosition(kCommandBytePosition),
	  hasCommandByte(1),
	  commandByte(kCommandByte),
	  defaultTimeout(0),
	  reportSize(kReportSize),
	  extraRead(1)
{
}

ProtocalParam_HIDKey::~ProtocalParam_HIDKey() = default;
