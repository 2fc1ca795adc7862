/*
 * Serves the multi-card reader's device API without sending any reader command. The supported mask
 * is a fixed constant, getDeviceInfo answers only the feature word, with zero, once
 * infoRequestReady passes, and initdevice sets up the adapter's named lock.
 */
#include "COSAPI/DeviceAPI/DevAPI_HIDMultiCard.h"

#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/DeviceAPI/HIDMultiCardWire.h"

DevAPI_HIDMultiCard::DevAPI_HIDMultiCard(BaseAPIEx_HIDKey *transport)
	: transport_(transport), parser_(std::make_unique<RecvParser_SKF>())
{
}

DevAPI_HIDMultiCard::~DevAPI_HIDMultiCard() = default;

COSRet DevAPI_HIDMultiCard::getSupportedDevInfo(uint32_t *mask)
{
	if (!mask)
		return COS_ARGUMENTBAD;
	*mask = cosapi::multicard::kSupportedInfo;
	return COS_OK;
}

COSRet DevAPI_HIDMultiCard::getDeviceInfo(void *, void *, uint32_t flags, _COSAPI_DevInfo *info)
{
	COSRet ret = infoRequestReady(transport_, parser_.get(), flags, info);
	if (ret != COS_OK)
		return ret;
	// The feature word is always zero for this reader; any other requested field is left as the
	// caller had it.
	if (flags & COSAPI_DEVINFO_FEATUREWORD)
		info->featureWord = 0;
	return COS_OK;
}

COSRet DevAPI_HIDMultiCard::initdevice(void *, void *, const unsigned char *path, size_t length)
{
	if (!transport_)
		return COS_BASEAPI_INVALID;
	return transport_->initCommunicateMutex(path, length);
}
