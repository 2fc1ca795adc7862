/* E-wallet interface: declared so that a bundle has its member; no device
 * type builds one. */
#ifndef COSAPI_API_EWALLETAPI_H
#define COSAPI_API_EWALLETAPI_H

class EWalletAPI
{
public:
	EWalletAPI() = default;
	virtual ~EWalletAPI();

	EWalletAPI(const EWalletAPI &) = delete;
	EWalletAPI &operator=(const EWalletAPI &) = delete;
};

#endif
