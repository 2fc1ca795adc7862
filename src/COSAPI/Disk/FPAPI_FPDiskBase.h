/* Fingerprint API of the fingerprint disks: the disk's controller enrols
 * and matches fingers itself and keeps them in numbered slots (0 to 199
 * carry names). Enrolment and verification are started by one command and
 * then polled by the caller, one read per poll; the enrolled slot is the
 * one that is new in the disk's list. With the flag set every sector is
 * enciphered under the adapter's own key. */
#ifndef COSAPI_DISK_FPAPI_FPDISKBASE_H
#define COSAPI_DISK_FPAPI_FPDISKBASE_H

#include <memory>
#include <vector>

#include "COSAPI/API/FPAPI.h"
#include "COSAPI/Disk/FPDiskLink.h"

#include "COSAPI/CommandChannel/BaseAPIEx_LumoKV.h"
class RecvParser_Velaro;

class FPAPI_FPDiskBase : public FPAPI
{
public:
	FPAPI_FPDiskBase(BaseAPIEx_Sector *transport, bool enciphered);
	~FPAPI_FPDiskBase() override;

	COSRet enrollFP(void *handle, void *context, const _COSAPI_EnrollFPMessage *message) override;
	COSRet getEnrollFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_FPRecord *record) override;
	COSRet verifyFP(void *handle, void *context, const _COSAPI_VerifyFPMessage *message) override;
	COSRet getVerifyFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_VerifyFPResult *results, size_t *count) override;
	COSRet abortFP(void *handle, void *context) override;
	COSRet calibrateFP(void *handle, void *context) override;
	COSRet getFPList(void *handle, void *context, _COSAPI_FPRecord *records,
			 size_t *count) override;
	COSRet deleteFP(void *handle, void *context, const _COSAPI_FPRecord *records,
			size_t count) override;
	COSRet writeFPName(void *handle, void *context, const _COSAPI_FPRecord *record,
			   const char *name) override;
	COSRet readFPName(void *handle, void *context, const _COSAPI_FPRecord *record, char *name,
			  size_t *length) override;
	COSRet getFPVerifyState(void *handle, void *context, const _COSAPI_FPRecord *record,
				unsigned char *state) override;

	using FPAPI::verifyFP;

protected:
	/* BASEAPI_INVALID or RECVPARSER_INVALID when the object cannot talk. */
	COSRet ready() const;
	const FPDiskLink &link() const { return link_; }

private:
	/* The disk's list into one of the two lists. */
	COSRet readList(void *handle, void *context, std::vector<_COSAPI_FPRecord> &list,
			size_t &count);

	FPDiskLink link_;
	std::unique_ptr<RecvParser_Velaro> parser_;
	std::vector<_COSAPI_FPRecord> before_;
	size_t beforeCount_ = 0;
	std::vector<_COSAPI_FPRecord> after_;
	size_t afterCount_ = 0;
};

#endif
