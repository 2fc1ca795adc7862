/* Tax-disk API: the key, authentication, disk-opening and work-mode
 * commands of the tax disk, each one short APDU of class 80 in a framed
 * sector under the adapter's own key; the status word decides, the reply
 * data is copied out. Outputs whose length the caller learns only from the
 * reply are checked against the caller's length first. */
#ifndef COSAPI_DISK_TAXAPI_TAXDISK_H
#define COSAPI_DISK_TAXAPI_TAXDISK_H

#include <memory>
#include <vector>

#include "COSAPI/API/TaxAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_LumoKV.h"

class RecvParser_Velaro;

class TaxAPI_TaxDisk : public TaxAPI
{
public:
	explicit TaxAPI_TaxDisk(BaseAPIEx_LumoKV *transport);
	~TaxAPI_TaxDisk() override;

	COSRet getChallenge(void *handle, void *context, unsigned char *challenge,
			    size_t length) override;
	/* The 64 key bytes. */
	COSRet initKey(void *handle, void *context, unsigned char *key, size_t length) override;
	COSRet importManagePubKey(void *handle, void *context, const unsigned char *key,
				  size_t length) override;
	COSRet readProtectPubKey(void *handle, void *context, unsigned char *key,
				 size_t *length) override;
	COSRet exportKeys(void *handle, void *context, unsigned char type, unsigned char *keys,
			  size_t *length) override;
	COSRet internalAuth(void *handle, void *context, const unsigned char *data, size_t length,
			    unsigned char *output, size_t *outputLength) override;
	COSRet openDiskOnline(void *handle, void *context, const unsigned char *data, size_t length,
			      unsigned char *output, size_t *outputLength) override;
	COSRet openDiskOffline(void *handle, void *context, const unsigned char *data,
			       size_t length, unsigned char *output,
			       size_t *outputLength) override;
	/* Type 0 or 3; only the second data is sent. */
	COSRet externalAuth(void *handle, void *context, unsigned char type,
			    const unsigned char *data, size_t length, const unsigned char *data2,
			    size_t length2) override;
	COSRet getAuthState(void *handle, void *context, uint32_t type, uint32_t *state) override;
	COSRet clearAuthState(void *handle, void *context) override;
	COSRet setWorkMode(void *handle, void *context, unsigned char mode) override;
	COSRet getWorkMode(void *handle, void *context, unsigned char *mode) override;

private:
	using Bytes = std::vector<unsigned char>;
	/* How an APDU is shaped: Le only, data only, or neither. */
	struct Apdu {
		unsigned char ins;
		unsigned char p1;
		const unsigned char *data;
		size_t lc;
		bool hasLe;
		size_t le;
	};

	COSRet ready() const;
	/* One exchange; the reply data (status word removed) on 9000. */
	COSRet exchange(void *handle, void *context, const Apdu &apdu, Bytes &reply) const;
	/* Sends the data, copies the whole reply data out. */
	COSRet dataCommand(void *handle, void *context, unsigned char ins, unsigned char p1,
			   const unsigned char *data, size_t length, unsigned char *output,
			   size_t *outputLength) const;

	BaseAPIEx_LumoKV *transport_;
	std::unique_ptr<RecvParser_Velaro> parser_;
};

#endif
