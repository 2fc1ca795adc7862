/* The per-finger data of the TXNA service on a fingerprint module, one
 * design over the HID and vendor-class USB adapters: template, hash and
 * finger name per finger slot, one block of the service's own data, FIDO
 * pass-through and the multi-finger mode. Commands pass the adapter's
 * current channel parameters, so they travel encrypted once a device API
 * has armed the channel. Arguments are refused before anything is sent;
 * outputs are written only on success.
 *
 * A finger slot is a record of kind 1; its command byte is the low 8 bits
 * of the index. */
#ifndef COSAPI_DEVICEAPI_FPMODULETXNAAPI_H
#define COSAPI_DEVICEAPI_FPMODULETXNAAPI_H

#include <memory>

#include "COSAPI/API/TXNAAPI.h"
#include "COSAPI/CommandChannel/RecvParser_SModule.h"
#include "COSAPI/DeviceAPI/FPModuleDevSteps.h"
#include "COSAPI/DeviceAPI/FPModuleLink.h"

class CmdSet_SModule;

class FPModuleTXNAAPI : public TXNAAPI
{
public:
	~FPModuleTXNAAPI() override;

	/* Exactly 32 bytes. */
	COSRet setSelfData(void *handle, void *context, const unsigned char *data,
			   size_t length) override;
	/* The whole template in one command. */
	COSRet setTemplate(void *handle, void *context, const _COSAPI_FPRecord *record,
			   const unsigned char *data, size_t length) override;
	/* Outputs by the output rule: a null output asks for the length; a
	 * short one is BUFFER_TOO_SMALL with the length kept. */
	COSRet getTemplate(void *handle, void *context, const _COSAPI_FPRecord *record,
			   unsigned char *data, size_t *length) override;
	/* Exactly 32 bytes. */
	COSRet setHash(void *handle, void *context, const _COSAPI_FPRecord *record,
		       const unsigned char *hash, size_t length) override;
	COSRet getHash(void *handle, void *context, const _COSAPI_FPRecord *record,
		       unsigned char *hash, size_t *length) override;
	/* At most 95 characters. */
	COSRet setFingerName(void *handle, void *context, const _COSAPI_FPRecord *record,
			     const char *name) override;
	/* The name with its terminating zero; the length counts the zero. A
	 * reply without a zero is taken whole as the name. */
	COSRet getFingerName(void *handle, void *context, const _COSAPI_FPRecord *record,
			     char *name, size_t *length) override;
	/* The bytes go to the module unexamined. */
	COSRet sendFidoCommand(void *handle, void *context, const unsigned char *request,
			       size_t length, unsigned char *reply, size_t *replyLength) override;
	/* flag non-zero: on. */
	COSRet setMultiFingerFlag(void *handle, void *context, unsigned char flag) override;
	/* 1 when the module reports on, else 0. */
	COSRet getMultiFingerFlag(void *handle, void *context, unsigned char *flag) override;

protected:
	explicit FPModuleTXNAAPI(std::unique_ptr<FPModuleLink> link);

private:
	COSRet objectCheck() const;
	FPModuleDevSteps steps() const;
	COSRet run(void *handle, void *context, unsigned char command, const unsigned char *data,
		   size_t length, CmdSet_SModule &reply, bool readyReply);
	/* A slot-only request whose reply data goes out by the output rule. */
	COSRet readSlot(void *handle, void *context, unsigned char command,
			const _COSAPI_FPRecord *record, unsigned char *output, size_t *length);
	/* The slot byte, then data. */
	COSRet writeSlot(void *handle, void *context, unsigned char command,
			 const _COSAPI_FPRecord *record, const unsigned char *data, size_t length);

	std::unique_ptr<RecvParser_SModule> presence_;
	std::unique_ptr<FPModuleLink> link_;
};

#endif
