/* Data-area match-on-chip modules on the vendor-class USB transport that
 * speak the secure device connection protocol (SDCP): the library carries
 * the handshake, secure enrolment and identification messages between the
 * caller and the module (commands 0xD1 to 0xD7), checks the reply lengths
 * and hands the fields back in _COSAPI_* records; it computes no SDCP
 * cryptography of its own. Everything else is FPAPI_WBFMOCDataFPModule's
 * (without LED actions). */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_WBFMOCSECUREFPMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_WBFMOCSECUREFPMODULE_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCDataFPModule.h"

class FPAPI_WBFMOCSecureFPModule : public FPAPI_WBFMOCDataFPModule
{
public:
	static constexpr uint64_t kCertSize = 3072;

	explicit FPAPI_WBFMOCSecureFPModule(BaseAPIEx_WBFKey *transport);
	~FPAPI_WBFMOCSecureFPModule() override;

	COSRet get_cert_sizes(void *handle, void *context, uint64_t *size1, uint64_t *size2,
			      uint64_t *size3) override;
	COSRet connect_secure(void *handle, void *context, const _COSAPI_SDCP_Handshake_Host *host,
			      _COSAPI_SDCP_Handshake_Device **device) override;
	/* Needs a successful connect_secure first (DEV_STATE_INVALID), as do
	 * enroll_begin, enroll_commit and identify_confirm. */
	COSRet reconnect_secure(void *handle, void *context, const _COSAPI_SDCP_Reconnect_Host *host,
				_COSAPI_SDCP_Reconnect_Device **device) override;
	/* On failure the blob *nonce designates is freed and *nonce cleared. */
	COSRet enroll_begin(void *handle, void *context, _COSAPI_DATA_BLOB **nonce) override;
	COSRet enroll_commit(void *handle, void *context, const _COSAPI_DATA_BLOB *id) override;
	COSRet enroll_discard(void *handle, void *context) override;
	COSRet identify_confirm(void *handle, void *context, const _COSAPI_DATA_BLOB *nonce,
				_COSAPI_DATA_BLOB **first, _COSAPI_DATA_BLOB **second) override;
	/* A null count or a type outside 1..3 is BASEAPI_INVALID. */
	COSRet get_secure_fp_list(void *handle, void *context, _COSAPI_SDCP_SecureFingerType type,
				  _COSAPI_FPRecord *records, size_t *count) override;
	COSRet set_cert_protect(void *handle, void *context, bool protect) override;

	COSRet sdcp_bootloader_init();
	/* XORs the data, 32 bytes at a time, with chained SHA-256 digests of
	 * the protection seed; the last 1 to 32 bytes stay as they are. */
	static COSRet cert_protect_decrypt(unsigned char *data, size_t length);

	bool connected() const { return connected_; }
	bool certProtect() const { return certProtect_; }

private:
	/* One SDCP exchange with the caller's context; the status mapped. */
	COSRet sdcp(void *handle, void *context, unsigned char code, const unsigned char *data,
		    size_t length, CmdSet_SModule &reply);

	bool bootloaderReady_ = false;
	bool connected_ = false;
	uint64_t certSizes_[3] = { kCertSize, kCertSize, kCertSize };
	bool certProtect_ = false;
};

#endif
