/* What the fingerprint APIs of the HID keys of the FE command set share:
 * the usability check, the start-then-poll enrolment that finds the new
 * finger by comparing the finger lists before and after it, the state poll
 * and the single commands; each key brings its own commands. No threads, no
 * locks; the transport belongs to the connection. */
#ifndef COSAPI_FINGERPRINTAPI_KEY_FEKEYFPAPI_H
#define COSAPI_FINGERPRINTAPI_KEY_FEKEYFPAPI_H

#include <memory>
#include <vector>

#include "COSAPI/API/FPAPI.h"
#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/FingerprintAPI/Key/KeyEnrolment.h"
#include "COSAPI/KeyApdu/HIDKeyApduLink.h"
#include "COSAPI/KeyApdu/KeyApdu.h"

class BaseAPIEx_HIDKey;

class FEKeyFPAPI : public FPAPI
{
public:
	~FEKeyFPAPI() override;

	/* NOT_SUPPORTED, nothing sent. */
	COSRet calibrateFP(void *handle, void *context) override;

protected:
	using Bytes = std::vector<unsigned char>;

	explicit FEKeyFPAPI(BaseAPIEx_HIDKey *transport);

	static const _cosDeviceContext *ctxOf(void *context)
	{
		return static_cast<const _cosDeviceContext *>(context);
	}

	/* No transport: BASEAPI_INVALID; a helper object missing: RECVPARSER_INVALID. */
	COSRet usable() const;
	/* One command after the usability check; a reply is not looked at. */
	COSRet command(void *handle, void *context, const KeyApdu &apdu);
	/* Rereads the list the enrolment starts from, then sends start. */
	COSRet startEnroll(void *handle, void *context, const KeyApdu &start);
	/* Polls with state; once the enrolment is done, the finger that is new
	 * since it started. */
	COSRet enrollState(void *handle, void *context, const KeyApdu &state,
			   _COSAPI_FPRecord *record);
	/* Sends state and maps the key's state byte. */
	COSRet pollState(void *handle, const _cosDeviceContext *ctx, const KeyApdu &state);
	/* The state byte of a state reply, mapped; no byte is RECEIVE_DATA_INVALID. */
	static COSRet mapState(const Bytes &reply);

	HIDKeyApduLink link_;

private:
	BaseAPIEx_HIDKey *m_baseAPI;
	std::unique_ptr<unsigned char> m_usableMarker;
	KeyEnrolment m_enrolment;
};

#endif
