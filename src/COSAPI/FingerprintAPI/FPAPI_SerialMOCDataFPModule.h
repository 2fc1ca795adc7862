/* Match-on-chip modules with a data area on a serial UART. One exchange
 * per command (no repeats); time-outs: state 2 s, calibration 5 s, abort
 * 1 s, images 60 s, every other command the caller's (the serial port
 * bounds a read without one itself). Image kinds 0 to 2. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_SERIALMOCDATAFPMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_SERIALMOCDATAFPMODULE_H

#include "COSAPI/FingerprintAPI/FPAPI_MOCDataModule.h"

class BaseAPIEx_SerialFPModule;

class FPAPI_SerialMOCDataFPModule : public FPAPI_MOCDataModule
{
public:
	/* transport is borrowed (may be null: every operation is BASEAPI_INVALID). */
	FPAPI_SerialMOCDataFPModule(BaseAPIEx_SerialFPModule *transport, bool ledActions);
	~FPAPI_SerialMOCDataFPModule() override;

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
