/* SKF-style vendor-class USB keys whose enrolment and verification states
 * are polled on worker threads. */
#ifndef COSAPI_FINGERPRINTAPI_KEY_FPAPI_SKFADVUKEY_H
#define COSAPI_FINGERPRINTAPI_KEY_FPAPI_SKFADVUKEY_H

#include "COSAPI/FingerprintAPI/Key/FPAPI_SKFUKey.h"
#include "COSAPI/FingerprintAPI/Key/SKFKeyWorkerVariant.h"

class BaseAPIEx_WBFKey;

class FPAPI_SKFAdvUKey : public SKFKeyWorkerVariant<FPAPI_SKFUKey>
{
public:
	explicit FPAPI_SKFAdvUKey(BaseAPIEx_WBFKey *transport);
	~FPAPI_SKFAdvUKey() override;
};

#endif
