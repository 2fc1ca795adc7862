/* Feature decoders: turn the identification bytes a device reports into
 * what its firmware supports. The base decodes nothing. */
#ifndef COSAPI_COSFEATURE_H
#define COSAPI_COSFEATURE_H

#include <cstddef>

#include "COSAPI/COSAPIType.h"

class COSFeature
{
public:
	virtual ~COSFeature();

	virtual COSRet setFeatures(const unsigned char *data, size_t length,
				   const unsigned char *data2, size_t length2);
	virtual COSRet setFeatures(_COSAPI_COSTYPE costype, const unsigned char *data,
				   size_t length, const unsigned char *data2, size_t length2);

protected:
	COSFeature() = default;
};

#endif
