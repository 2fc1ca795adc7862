/* Key and certificate store of the secure-element TF card: key slots, key
 * pairs made on the card, main and work keys, work-key encryption and the
 * certificate store. Every operation is one or more plain class 80 APDUs;
 * long data travel in chunks of 4,000 bytes. */
#ifndef COSAPI_DEVICEAPI_TFCARD_NRTBAPI_CCORETF_H
#define COSAPI_DEVICEAPI_TFCARD_NRTBAPI_CCORETF_H

#include <memory>

#include "COSAPI/API/NRTBAPI.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretAllocator.h"

class BaseAPIEx_CCore;
class CmdSet_UKeyEx;

class NRTBAPI_CCoreTF : public NRTBAPI
{
public:
	explicit NRTBAPI_CCoreTF(BaseAPIEx_CCore *transport);
	~NRTBAPI_CCoreTF() override;

	COSRet getKeyID(void *handle, void *context, uint32_t index, unsigned char *id,
			uint32_t *length) override;
	/* out receives the card's two state bytes. */
	COSRet keyLoaded(void *handle, void *context, uint32_t index,
			 unsigned char *loaded) override;
	COSRet genKeyPair(void *handle, void *context, uint32_t index, uint32_t algorithm,
			  uint32_t bits) override;
	/* The public part without its tag byte. */
	COSRet exportPubKey(void *handle, void *context, uint32_t index, unsigned char *key,
			    uint32_t *length) override;
	COSRet importMainKey(void *handle, void *context, const unsigned char *keyId,
			     const unsigned char *keyData, uint32_t keyDataLength,
			     uint32_t keyLength, uint32_t algorithm) override;
	COSRet importWorkKey(void *handle, void *context, const unsigned char *keyId,
			     const unsigned char *key, uint32_t keyDataLength, uint32_t keyLength,
			     uint32_t algorithm, unsigned char attribute1,
			     unsigned char attribute2) override;
	COSRet encryptWithWorkKey(void *handle, void *context, const unsigned char *data,
				  uint32_t length, const unsigned char *keyId, unsigned char *out,
				  uint32_t *outLength) override;
	COSRet decryptWithWorkKey(void *handle, void *context, const unsigned char *data,
				  uint32_t length, const unsigned char *keyId, unsigned char *out,
				  uint32_t *outLength) override;
	/* Asks the card to clear every key; its answers are not looked at. */
	COSRet destroySEKey(void *handle, void *context) override;
	COSRet whoAmI(void *handle, void *context, unsigned char *id, uint32_t *length) override;
	COSRet getFlashID(void *handle, void *context, unsigned char *id,
			  uint32_t *length) override;
	COSRet writeCert(void *handle, void *context, uint32_t certId, const unsigned char *cert,
			 uint32_t length) override;
	COSRet deleteCert(void *handle, void *context, uint32_t certId) override;
	COSRet readCert(void *handle, void *context, uint32_t certId, unsigned char *cert,
			uint32_t *length) override;
	COSRet getFreeSpaceSize(void *handle, void *context, uint32_t *size) override;
	COSRet deleteAllCerts(void *handle, void *context) override;

	/* all != 0 clears the whole store, else deletes certId. */
	COSRet innerDeleteCert(void *handle, void *context, uint32_t certId, unsigned char all);

private:
	/* Bodies and results may hold keys, identifiers or plaintext. */
	using Bytes = cosapi::crypto::SecretBytes;

	COSRet ready() const;
	/* One APDU; OK only with status 0x9000, the reply set then holds the
	 * card's data. */
	COSRet exchange(void *handle, void *context, unsigned char ins, unsigned char p1,
			unsigned char p2, const Bytes &body, CmdSet_UKeyEx &reply);
	/* ready(), then the operation's own argument check (ARGUMENTBAD), then
	 * the query. */
	COSRet checkedQuery(void *handle, void *context, bool argumentsOk, unsigned char ins,
			    unsigned char p1, Bytes &data);
	/* An empty-body query whose data are handed out whole. */
	COSRet query(void *handle, void *context, unsigned char ins, unsigned char p1,
		     Bytes &data);
	/* The data chunks after a header command; collected gets the replies'
	 * data when it is given. */
	COSRet sendChunks(void *handle, void *context, unsigned char ins,
			  const unsigned char *data, size_t length, Bytes *collected);
	COSRet workKeyExchange(void *handle, void *context, unsigned char ins,
			       const unsigned char *data, uint32_t length,
			       const unsigned char *keyId, unsigned char *out,
			       uint32_t *outLength);

	BaseAPIEx_CCore *transport_;
	std::unique_ptr<unsigned char> presence_;
};

#endif
