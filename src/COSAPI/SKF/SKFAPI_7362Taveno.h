/* The SKF command layer of the Taveno device: the APDUs travel in Taveno
 * frames (command word 70 04) tagged per call: a call of one APDU draws a
 * fresh tag, and every chunk of a file transfer carries the one tag its
 * call drew. */
#ifndef COSAPI_SKF_SKFAPI_7362TAVENO_H
#define COSAPI_SKF_SKFAPI_7362TAVENO_H

#include "COSAPI/SKF/SKFAPI_SKFApduLayer.h"

class BaseAPIEx_7362Taveno;
class ProtocalParam_7362Taveno;

class SKFAPI_7362Taveno : public SKFAPI_SKFApduLayer
{
public:
	/* The transport is borrowed and may be null. */
	explicit SKFAPI_7362Taveno(BaseAPIEx_7362Taveno *transport);
	~SKFAPI_7362Taveno() override;

protected:
	bool hasTransport() const override;
	COSRet exchange(void *handle, void *context, const CmdSet &request,
			CmdSet &reply) override;
	/* The call's framing record, its tag drawn once. */
	COSRet openCall(std::unique_ptr<CallFraming> &call) override;
	COSRet exchangeInCall(void *handle, void *context, const CallFraming &call,
			      const CmdSet &request, CmdSet &reply) override;

private:
	class Call;

	COSRet send(void *handle, void *context, const ProtocalParam_7362Taveno &record,
		    const CmdSet &request, CmdSet &reply);

	BaseAPIEx_7362Taveno *transport_;
};

#endif
