/*
 * Builds the e-wallet framing defaults from the HID key and e-wallet wire constants.
 */
#include "COSAPI/CommandChannel/ProtocalParam_HIDEWallet.h"

#include "COSAPI/CommandChannel/HIDEWalletWire.h"
#include "COSAPI/CommandChannel/HIDKeyWire.h"

// Both headers are separate copies of the four-byte HID header, and the channel byte position
// comes from the e-wallet constants.
ProtocalParam_HIDEWallet::ProtocalParam_HIDEWallet()
	: sendHeader(cosapi::hidwire::kHeader, cosapi::hidwire::kHeader + cosapi::hidwire::kHeaderLength),
	  recvHeader(cosapi::hidwire::kHeader, cosapi::hidwire::kHeader + cosapi::hidwire::kHeaderLength),
	  channelPosition(cosapi::ewalletwire::kChannelPosition),
	  defaultTimeout(0),
	  reportSize(cosapi::hidwire::kReportSize),
	  extraRead(1)
{
}

ProtocalParam_HIDEWallet::~ProtocalParam_HIDEWallet() = default;
