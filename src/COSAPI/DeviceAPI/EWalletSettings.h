/* The product value of the HID e-wallets: the maker's RSA public key
 * (1024-bit modulus, exponent 65537) under which every e-wallet's own RSA
 * key is signed. The compiled-in modulus is a placeholder whose private
 * half does not exist; a product installs its maker's key once, before
 * connecting. The value is never logged. */
#ifndef COSAPI_DEVICEAPI_EWALLETSETTINGS_H
#define COSAPI_DEVICEAPI_EWALLETSETTINGS_H

#include <array>

#include "COSAPI/CommandChannel/HIDEWalletWire.h"
#include "COSAPI/DeviceIo/CommUtility/InstalledSettings.h"

class EWalletSettings : public InstalledSettings<EWalletSettings>
{
public:
	EWalletSettings();

	std::array<unsigned char, cosapi::ewalletwire::kMakerModulusLength> makerModulus;
};

#endif
