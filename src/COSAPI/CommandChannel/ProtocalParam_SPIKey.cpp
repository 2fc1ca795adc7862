/*
 * Fills the SPI key framing record from the SPI key wire constants.
 */
#include "COSAPI/CommandChannel/ProtocalParam_SPIKey.h"

#include "COSAPI/CommandChannel/SPIKeyWire.h"

using namespace cosapi::spikeywire;

// Both prefixes start as separate copies of the same tag; either can be changed on its own
// afterwards.
ProtocalParam_SPIKey::ProtocalParam_SPIKey()
	: sendPrefix(kTag, kTag + sizeof(kTag)), recvPrefix(kTag, kTag + sizeof(kTag)),
	  pollInterval(kPollIntervalMs), readSize(kReadSize), lengthWidth(kLengthWidth),
	  timeout(kTimeoutMs)
{
}

ProtocalParam_SPIKey::~ProtocalParam_SPIKey() = default;
