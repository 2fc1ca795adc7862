/* The one design of the fingerprint APIs of the SKF-style fingerprint keys
 * (class 80 command set), whatever their transport: start-then-poll
 * enrolment and verification on the key, the new finger found by comparing
 * the finger lists before and after, and one 32-byte user id standing for
 * every finger when the caller asks for data records. The per-transport
 * classes only choose the link and a profile. */
#ifndef COSAPI_FINGERPRINTAPI_KEY_SKFKEYFPBODY_H
#define COSAPI_FINGERPRINTAPI_KEY_SKFKEYFPBODY_H

#include <memory>

#include "COSAPI/API/FPAPI.h"
#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/FingerprintAPI/Key/KeyEnrolment.h"
#include "COSAPI/KeyApdu/KeyApduLink.h"

class SKFKeyFPBody : public FPAPI
{
public:
	struct Profile {
		/* getFPList gives data records the user id (HID keys only). */
		bool listFillsUserId = false;
		/* UART keys: a failed enrolment state query is sent once more,
		 * the first verification state query tried twice with a pause. */
		bool retryStateQueries = false;
	};

	~SKFKeyFPBody() override;

	/* The 32-byte user id; index is not sent. */
	COSRet getUserID(void *handle, void *context, uint64_t index, unsigned char *out);

	COSRet enrollFP(void *handle, void *context, const _COSAPI_EnrollFPMessage *message) override;
	COSRet getEnrollFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_FPRecord *record) override;
	COSRet verifyFP(void *handle, void *context, const _COSAPI_VerifyFPMessage *message) override;
	COSRet verifyFP(void *handle, void *context, uint16_t id) override;
	COSRet getVerifyFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_VerifyFPResult *results, size_t *count) override;
	/* With a 1000 ms time-out of its own. */
	COSRet abortFP(void *handle, void *context) override;
	/* NOT_SUPPORTED without contacting the key. */
	COSRet calibrateFP(void *handle, void *context) override;
	COSRet getFPList(void *handle, void *context, _COSAPI_FPRecord *records,
			 size_t *count) override;
	/* Null records: all fingers. Otherwise exactly one index record of
	 * slot 0..254 (255 and above cannot be named and are refused). */
	COSRet deleteFP(void *handle, void *context, const _COSAPI_FPRecord *records,
			size_t count) override;

protected:
	SKFKeyFPBody(bool hasTransport, std::unique_ptr<KeyApduLink> link, const Profile &profile);

	COSRet usable() const;
	KeyApduLink &link() { return *link_; }
	/* The enrolment has ended on the key: the new finger into record (the
	 * user id for a data record). */
	COSRet finishEnrollment(void *handle, const _cosDeviceContext *context,
				_COSAPI_FPRecord *record);
	/* Matched slots into the results (the user id for data records). */
	COSRet fillResults(void *handle, void *context, const unsigned char *slots, size_t n,
			   _COSAPI_VerifyFPResult *results, size_t *count);
	/* A copy of the caller's context with a time-out of its own. */
	static COSRet contextWithTimeout(void *context, uint8_t flag, uint64_t ms,
					 _cosDeviceContext &copy);
	static bool keepWaiting(COSRet state);

	KeyEnrolment m_enrolment;

private:
	COSRet stateQuery(void *handle, void *context, unsigned attempts, bool pause,
			  KeyApduLink::Bytes &reply);

	bool hasTransport_;
	std::unique_ptr<unsigned char> m_usableMarker;
	std::unique_ptr<KeyApduLink> link_;
	Profile profile_;
};

#endif
