/* Device API of the HID e-wallet boot loaders: the firmware image is a
 * list of ready APDU records, replayed one by one until a status word is not
 * success.
 *
 * Stateless besides the transport (the connection's, not owned) and the
 * status-parser object. */
#ifndef COSAPI_DEVICEAPI_DEVAPI_EWALLETLOADER_H
#define COSAPI_DEVICEAPI_DEVAPI_EWALLETLOADER_H

#include <memory>

#include "COSAPI/CommandChannel/RecvParser_SKF.h"
#include "COSAPI/DeviceAPI/Loader/HIDRecordLoaderAPI.h"

class BaseAPIEx_HIDKey;

class DevAPI_EWalletLoader : public cosapi::loader::HIDRecordLoaderAPI
{
public:
	explicit DevAPI_EWalletLoader(BaseAPIEx_HIDKey *transport);
	/* With the status-parser object given (null: none). */
	DevAPI_EWalletLoader(BaseAPIEx_HIDKey *transport, std::unique_ptr<RecvParser_SKF> parser);
	~DevAPI_EWalletLoader() override;
};

#endif
