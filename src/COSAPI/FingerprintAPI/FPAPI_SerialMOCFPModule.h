/* Match-on-chip modules on a serial UART (BaseAPIEx_SerialFPModule). The
 * adapter's module exchange repeats itself on time-outs, cipher failures
 * and CRC-error statuses. The index table is the first 32 reply bytes
 * (slots 0-255); image kind 3 is the chunked capture.
 *
 * Time-outs: start, list and parameters 300 ms; state 800 ms; abort 1 s;
 * calibration 5 s; images 60 s; deletion and the chunked capture take the
 * caller's (the serial port bounds a read without one itself). */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_SERIALMOCFPMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_SERIALMOCFPMODULE_H

#include "COSAPI/FingerprintAPI/FPAPI_MOCModule.h"

class BaseAPIEx_SerialFPModule;

class FPAPI_SerialMOCFPModule : public FPAPI_MOCModule
{
public:
	/* transport is borrowed (may be null: every operation is BASEAPI_INVALID). */
	explicit FPAPI_SerialMOCFPModule(BaseAPIEx_SerialFPModule *transport);
	~FPAPI_SerialMOCFPModule() override;

protected:
	bool hasTransport() const override { return transport_ != nullptr; }
	COSRet exchange(void *handle, const _cosDeviceContext *caller, Command command,
			const CmdSet_SModule &request, CmdSet_SModule &reply) override;
	const COSFeature_FPModule *moduleFeature() const override;

	BaseAPIEx_SerialFPModule *transport() const { return transport_; }

private:
	BaseAPIEx_SerialFPModule *transport_;
};

#endif
