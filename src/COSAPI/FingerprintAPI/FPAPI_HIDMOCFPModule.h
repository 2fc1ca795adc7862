/* Match-on-chip modules attached as HID devices (BaseAPIEx_HIDKey, "KRVN"
 * reports of 64 bytes). No exchange is repeated. The index table is the
 * first 32 reply bytes; images of kinds 0-2 only.
 *
 * Time-outs: images 60 s; every other command takes the caller's. When the
 * caller gives none, the report read is bounded by the framing record: the
 * verify state 900 ms and abort 1 s, the others by their command's bound
 * (start, list, parameters, enrol state 5 s; deletion, calibration 10 s),
 * as the HID read would otherwise wait for ever. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_HIDMOCFPMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_HIDMOCFPMODULE_H

#include "COSAPI/FingerprintAPI/FPAPI_MOCModule.h"

class BaseAPIEx_HIDKey;

class FPAPI_HIDMOCFPModule : public FPAPI_MOCModule
{
public:
	/* transport is borrowed (may be null: every operation is BASEAPI_INVALID). */
	explicit FPAPI_HIDMOCFPModule(BaseAPIEx_HIDKey *transport);
	~FPAPI_HIDMOCFPModule() override;

protected:
	bool hasTransport() const override { return transport_ != nullptr; }
	COSRet exchange(void *handle, const _cosDeviceContext *caller, Command command,
			const CmdSet_SModule &request, CmdSet_SModule &reply) override;
	const COSFeature_FPModule *moduleFeature() const override;

	BaseAPIEx_HIDKey *transport() const { return transport_; }

private:
	BaseAPIEx_HIDKey *transport_;
};

#endif
