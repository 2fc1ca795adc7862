/* Device API body of the HID record boot loaders: the firmware image is a
 * list of ready APDU records, replayed one by one until a status word is not
 * success. What differs between the loaders (the HID report set-up of the
 * framing) comes in as a profile.
 *
 * Stateless besides the transport (the connection's, not owned) and the
 * status-parser object. */
#ifndef COSAPI_DEVICEAPI_LOADER_HIDRECORDLOADERAPI_H
#define COSAPI_DEVICEAPI_LOADER_HIDRECORDLOADERAPI_H

#include <memory>

#include "COSAPI/CommandChannel/RecvParser_SKF.h"
#include "COSAPI/DeviceAPI/Loader/LoaderDevAPI.h"

class BaseAPIEx_HIDKey;

namespace cosapi {
namespace loader {

struct RawCommandArgs;

struct HIDRecordLoaderProfile {
	COSRet (*update)(BaseAPIEx_HIDKey *transport, void *handle, void *context,
			 const unsigned char *image, size_t length,
			 COSAPI_ProgressCallback callback, void *user);
	COSRet (*raw)(BaseAPIEx_HIDKey *transport, void *handle, void *context,
		      const RawCommandArgs &args);
};

class HIDRecordLoaderAPI : public LoaderDevAPI
{
public:
	~HIDRecordLoaderAPI() override;

	/* Mask 0: the loader reports nothing. */
	COSRet getSupportedDevInfo(uint32_t *mask) override;
	/* Always NOT_SUPPORTED. */
	COSRet getDeviceInfo(void *handle, void *context, uint32_t flags,
			     _COSAPI_DevInfo *info) override;
	/* Makes the adapter's device lock. */
	COSRet initdevice(void *handle, void *context, const unsigned char *path,
			  size_t length) override;
	/* Raw bytes; the reply comes back unmapped. */
	COSRet sendCommand(void *handle, void *context, ...) override;

	/* The record replay. */
	COSRet updateFPModuleCOS(void *handle, void *context, const unsigned char *image,
				 size_t length, COSAPI_ProgressCallback callback, void *user) override;

protected:
	HIDRecordLoaderAPI(const HIDRecordLoaderProfile &profile, BaseAPIEx_HIDKey *transport,
			   std::unique_ptr<RecvParser_SKF> parser);

private:
	const HIDRecordLoaderProfile &profile_;
	BaseAPIEx_HIDKey *transport_;
	std::unique_ptr<RecvParser_SKF> parser_;
};

} /* namespace loader */
} /* namespace cosapi */

#endif
