/*
 * Turns the HID key defaults into the legacy key's framing.
 */
#include "COSAPI/CommandChannel/ProtocalParam_HIDLegacyKey.h"

#include "COSAPI/CommandChannel/HIDKeyWire.h"

using namespace cosapi::hidwire;

// The base constructor runs first, so the time-out and extra read keep its values and everything
// else is overwritten.
ProtocalParam_HIDLegacyKey::ProtocalParam_HIDLegacyKey()
{
	sendHeader.assign(1, kLegacySendHeader);
	recvHeader.assign(1, kLegacyRecvHeader);
	commandBytePosition = 0;
	hasCommandByte = 0;
	commandByte = 0;
	reportSize = kLegacyReportSize;
}

ProtocalParam_HIDLegacyKey::~ProtocalParam_HIDLegacyKey() = default;
