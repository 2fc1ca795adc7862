/* A Core of the test's own for the SKF-style key device types, registered
 * through the catalogue seam: the real adapter and fingerprint API of the
 * key, and a device API that only accepts the connection (the keys' own
 * device APIs come with their SKF classes). */
#ifndef TESTS_COSAPI_FINGERPRINTAPI_KEYS_KEYTESTCORE_H
#define TESTS_COSAPI_FINGERPRINTAPI_KEYS_KEYTESTCORE_H

#include "COSAPI/API/DevAPI.h"
#include "COSAPI/Factory/COSCoreCatalogueSeam.h"
#include "COSAPI/Factory/CommonCore.h"

namespace keyroad {

class AcceptingDevAPI : public DevAPI
{
public:
	COSRet getSupportedDevInfo(uint32_t *mask) override
	{
		if (!mask)
			return COS_ARGUMENTBAD;
		*mask = 0;
		return COS_OK;
	}
	COSRet getDeviceInfo(void *, void *, uint32_t, _COSAPI_DevInfo *) override
	{
		return COS_NOT_SUPPORTED;
	}
	COSRet initdevice(void *, void *, const unsigned char *, size_t) override { return COS_OK; }
};

/* MakeAdapter: a functor type that returns a new Adapter. */
template<class Adapter, class FP, class MakeAdapter>
class KeyTestCore : public CommonCore
{
public:
	explicit KeyTestCore(_COSAPI_COSTYPE costype) : CommonCore(costype) {}

	static CommonCore *make(_COSAPI_COSTYPE costype, const CoreArgs &)
	{
		return new KeyTestCore(costype);
	}

	COSRet getUserBaseAPI(BaseAPIEx **out) override
	{
		if (!out)
			return COS_ARGUMENTBAD;
		*out = MakeAdapter()();
		return COS_OK;
	}
	COSRet getDevAPI(DevAPI **out) override
	{
		if (!out)
			return COS_ARGUMENTBAD;
		*out = new AcceptingDevAPI();
		return COS_OK;
	}
	COSRet getFPAPI(FPAPI **out) override { return makeAPI<Adapter, FP>(out); }
};

/* Installs a test row for the scope. */
class TestRow
{
public:
	TestRow(_COSAPI_COSTYPE costype, CoreMaker make) : costype_(costype)
	{
		cosapi::seam::setCoreRow(costype, make);
	}
	~TestRow() { cosapi::seam::setCoreRow(costype_, nullptr); }
	TestRow(const TestRow &) = delete;
	TestRow &operator=(const TestRow &) = delete;

private:
	_COSAPI_COSTYPE costype_;
};

} /* namespace keyroad */

#endif
