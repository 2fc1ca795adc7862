/* The write and read halves over the vendor-class USB (WBF) adapter; a
 * state query's write is followed by the adapter's 128 ms post-write pause. */
#ifndef COSAPI_FINGERPRINTAPI_MOCSTATUSLINK_WBF_H
#define COSAPI_FINGERPRINTAPI_MOCSTATUSLINK_WBF_H

#include "COSAPI/FingerprintAPI/MOCStatusLink.h"

class BaseAPIEx_WBFKey;

class MOCStatusLink_WBF : public MOCStatusLink
{
public:
	static constexpr int64_t kStatusWritePauseMs = 128;

	explicit MOCStatusLink_WBF(BaseAPIEx_WBFKey *transport) : transport_(transport) {}

	bool present() const override { return transport_ != nullptr; }
	COSRet writeRequest(void *handle, const _cosDeviceContext *context,
			    const CmdSet_SModule &request, bool statusRequest) override;
	COSRet readReply(void *handle, const _cosDeviceContext *context,
			 CmdSet_SModule &reply) override;

private:
	BaseAPIEx_WBFKey *transport_;
};

#endif
