/*
 * Both base overloads refuse with NOT_SUPPORTED, so a decoder that overrides one overload still
 * refuses the other.
 */
#include "COSAPI/COSFeature.h"

COSFeature::~COSFeature() = default;

COSRet COSFeature::setFeatures(const unsigned char *, size_t, const unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}

COSRet COSFeature::setFeatures(_COSAPI_COSTYPE, const unsigned char *, size_t,
			       const unsigned char *, size_t)
{
	return COS_NOT_SUPPORTED;
}
