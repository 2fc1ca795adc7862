/* The Halbo match-on-chip module behind a USB mass-storage interface
 * (BaseAPIEx_HalboModule: module frames inside vendor command blocks). No
 * exchange is repeated by the adapter; the state queries are repeated here
 * while the module answers with its CRC-error status (at most 11 times).
 * Identification needs no feature flag; there is no calibration. The
 * enrolment slot is taken before the start is sent.
 *
 * Time-outs: state 2 s, images 60 s; the others take the caller's (the
 * mass-storage transport bounds a command without one itself). Replies are
 * read as 1,000 bytes, the chunks of the kind-3 capture as 3,500. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_HALBOMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_HALBOMODULE_H

#include "COSAPI/FingerprintAPI/FPAPI_MOCModule.h"

class BaseAPIEx_HalboModule;

class FPAPI_HalboModule : public FPAPI_MOCModule
{
public:
	/* transport is borrowed (may be null: every operation is BASEAPI_INVALID). */
	explicit FPAPI_HalboModule(BaseAPIEx_HalboModule *transport);
	~FPAPI_HalboModule() override;

	/* Not offered by the module: NOT_SUPPORTED, nothing sent. */
	COSRet calibrateFP(void *handle, void *context) override;

protected:
	bool hasTransport() const override { return transport_ != nullptr; }
	COSRet exchange(void *handle, const _cosDeviceContext *caller, Command command,
			const CmdSet_SModule &request, CmdSet_SModule &reply) override;
	const COSFeature_FPModule *moduleFeature() const override;

	BaseAPIEx_HalboModule *transport() const { return transport_; }

private:
	BaseAPIEx_HalboModule *transport_;
};

#endif
