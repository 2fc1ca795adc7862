/* Match-on-chip modules with a data area on the vendor-class USB (WBF)
 * transport. Time-outs: state 2 s, calibration 5 s, abort 1 s, images
 * 60 s; every other command the caller's, bounded when the caller gives
 * none (the USB read would otherwise wait for ever on a silent module).
 * Image kinds 0 to 2. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_WBFMOCDATAFPMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_WBFMOCDATAFPMODULE_H

#include "COSAPI/FingerprintAPI/FPAPI_MOCDataModule.h"

class BaseAPIEx_WBFKey;

class FPAPI_WBFMOCDataFPModule : public FPAPI_MOCDataModule
{
public:
	/* transport is borrowed (may be null: every operation is BASEAPI_INVALID). */
	FPAPI_WBFMOCDataFPModule(BaseAPIEx_WBFKey *transport, bool ledActions);
	~FPAPI_WBFMOCDataFPModule() override;

protected:
	bool hasTransport() const override { return transport_ != nullptr; }
	COSRet exchange(void *handle, const _cosDeviceContext *caller, Command command,
			const CmdSet_SModule &request, CmdSet_SModule &reply) override;
	const COSFeature_FPModule *moduleFeature() const override;

	BaseAPIEx_WBFKey *transport() const { return transport_; }

private:
	BaseAPIEx_WBFKey *transport_;
};

#endif
