/* Match-on-chip modules on the vendor-class USB (WBF) transport. Every
 * command carries the transport's current channel key, so it travels
 * encrypted once the device API has armed the channel. The adapter resends
 * an exchange whose read fails with COMMUNICATE_FAIL.
 *
 * Time-outs: state 5 s, abort 1 s, calibration 5 s, images 60 s; the other
 * commands take the caller's, and when the caller gives none they are still
 * bounded (start, list, parameters, comparison 5 s; deletion 10 s): the USB
 * read would otherwise wait for ever on a silent module. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_WBFMOCFPMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_WBFMOCFPMODULE_H

#include "COSAPI/FingerprintAPI/FPAPI_MOCModule.h"

class BaseAPIEx_WBFKey;

class FPAPI_WBFMOCFPModule : public FPAPI_MOCModule
{
public:
	/* transport is borrowed (may be null: every operation is BASEAPI_INVALID). */
	explicit FPAPI_WBFMOCFPModule(BaseAPIEx_WBFKey *transport);
	~FPAPI_WBFMOCFPModule() override;

	/* The fingers enrolled for the machine's firmware (0x1E). */
	COSRet getFPListBios(void *handle, void *context, _COSAPI_FPRecord *records,
			     size_t *count) override;
	/* The module compares two slots (0xA3); equal slots are equal without a command. */
	COSRet isFPRecordsEqual(void *handle, void *context, const _COSAPI_FPRecord *a,
				const _COSAPI_FPRecord *b) override;

	using FPAPI_MOCModule::readIndexTable;
	/* selector 0: the index table (0x1F); otherwise the firmware's (0x1E). */
	COSRet readIndexTable(void *handle, void *context, unsigned char selector,
			      _COSAPI_FPRecord *records, size_t *count);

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
