/* Key APDUs over the HID key adapter, in one of its report set-ups. */
#ifndef COSAPI_KEYAPDU_HIDKEYAPDULINK_H
#define COSAPI_KEYAPDU_HIDKEYAPDULINK_H

#include "COSAPI/KeyApdu/KeyApduLink.h"

class BaseAPIEx_HIDKey;

class HIDKeyApduLink : public KeyApduLink
{
public:
	/* The framing record made for every exchange. */
	enum class Record {
		Key,       /* "KRVN" reports, command byte C0 */
		SKFKey,    /* "KRVN" reports, command byte D0 */
		LegacyKey, /* F1/F2 headers, 255-byte reports */
	};

	HIDKeyApduLink(BaseAPIEx_HIDKey *transport, Record record);
	~HIDKeyApduLink() override;

	bool hasTransport() const override { return transport_ != nullptr; }

protected:
	COSRet send(void *handle, const _cosDeviceContext *context, bool channel,
		    const CmdSetApdu &request, CmdSetApdu &reply) override;

private:
	BaseAPIEx_HIDKey *transport_;
	Record record_;
};

#endif
