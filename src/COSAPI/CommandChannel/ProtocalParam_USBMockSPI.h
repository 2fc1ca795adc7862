/* Framing record of the mock-SPI bridge channel; it has no fields, one is
 * made per command. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_USBMOCKSPI_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_USBMOCKSPI_H

#include "COSAPI/CommandChannel/ProtocalParam.h"

class ProtocalParam_USBMockSPI : public ProtocalParam
{
public:
	ProtocalParam_USBMockSPI() = default;
	~ProtocalParam_USBMockSPI() override;

	ProtocalParam_USBMockSPI(const ProtocalParam_USBMockSPI &) = default;
	ProtocalParam_USBMockSPI &operator=(const ProtocalParam_USBMockSPI &) = default;
};

#endif
