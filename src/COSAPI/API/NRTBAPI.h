/* Secure-element key and certificate store interface. Every operation takes the connection's DevHandle and the
 * caller's _cosDeviceContext (may be null) as opaque pointers first; the
 * interface answers NOT_SUPPORTED where a class does not override. */
#ifndef COSAPI_API_NRTBAPI_H
#define COSAPI_API_NRTBAPI_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/COSAPIType.h"

/* Unlike the reader, SPI, template and SKF interfaces, NRTBAPI has no pure virtual member. It can
   be created directly, and a derived class may override any subset of its operations. */
class NRTBAPI
{
public:
	NRTBAPI() = default;
	virtual ~NRTBAPI();

	/* Copying is deleted and no move is declared, so an NRTBAPI object can be neither copied nor
	   moved; it is shared by pointer or reference. */
	NRTBAPI(const NRTBAPI &) = delete;
	NRTBAPI &operator=(const NRTBAPI &) = delete;

	/* Slots are addressed by a 32-bit index. The getters (getKeyID, exportPubKey, whoAmI,
	   getFlashID, readCert) pair an output buffer with a uint32_t length pointer, while writeCert
	   and the imports take their lengths by value. */
	virtual COSRet getKeyID(void *handle, void *context, uint32_t index, unsigned char *id,
			uint32_t *length);
	virtual COSRet keyLoaded(void *handle, void *context, uint32_t index,
			unsigned char *loaded);
	virtual COSRet genKeyPair(void *handle, void *context, uint32_t index, uint32_t algorithm,
			uint32_t usage);
	virtual COSRet exportPubKey(void *handle, void *context, uint32_t index, unsigned char *key,
			uint32_t *length);
	/* A single length parameter follows both the key and the check pointers here. importWorkKey
	   additionally names its main-key index and usage as single bytes, narrower than the 32-bit
	   index. */
	virtual COSRet importMainKey(void *handle, void *context, const unsigned char *key,
			const unsigned char *check, uint32_t length, uint32_t index,
			uint32_t algorithm);
	virtual COSRet importWorkKey(void *handle, void *context, const unsigned char *key,
			const unsigned char *check, uint32_t length, uint32_t index,
			uint32_t algorithm, unsigned char mainIndex, unsigned char usage);
	/* Neither cipher operation takes a key index: only input with its length, an IV, and an output
	   buffer with a uint32_t length pointer. */
	virtual COSRet encryptWithWorkKey(void *handle, void *context, const unsigned char *input,
			uint32_t length, const unsigned char *iv, unsigned char *output,
			uint32_t *outputLength);
	virtual COSRet decryptWithWorkKey(void *handle, void *context, const unsigned char *input,
			uint32_t length, const unsigned char *iv, unsigned char *output,
			uint32_t *outputLength);
	virtual COSRet destroySEKey(void *handle, void *context);
	virtual COSRet whoAmI(void *handle, void *context, unsigned char *id, uint32_t *length);
	virtual COSRet getFlashID(void *handle, void *context, unsigned char *id, uint32_t *length);
	virtual COSRet writeCert(void *handle, void *context, uint32_t index,
			const unsigned char *cert, uint32_t length);
	virtual COSRet deleteCert(void *handle, void *context, uint32_t index);
	virtual COSRet readCert(void *handle, void *context, uint32_t index, unsigned char *cert,
			uint32_t *length);
	virtual COSRet getFreeSpaceSize(void *handle, void *context, uint32_t *size);
	virtual COSRet deleteAllCerts(void *handle, void *context);
};

#endif
