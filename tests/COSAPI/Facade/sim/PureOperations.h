/* Every pure operation of the interfaces that have no defaults, answering
 * NOT_SUPPORTED, for fakes that only need to exist. */
#ifndef TESTS_COSAPI_FACADE_SIM_PUREOPERATIONS_H
#define TESTS_COSAPI_FACADE_SIM_PUREOPERATIONS_H

#include "COSAPI/API/ReaderAPI.h"
#include "COSAPI/API/SKFAPI.h"
#include "COSAPI/API/SPIAPI.h"
#include "COSAPI/API/TXNAAPI.h"

namespace facade_test {

/* Overrides each operation listed below with a body that ignores all its arguments and returns
   COS_NOT_SUPPORTED, so the class can be instantiated and a caller's handling of a refusal can be
   exercised. */
class NullSKFAPI : public SKFAPI
{
public:
	/* The check and getAlg queries take no handle or context and refuse any value, so no sign
	   type, PIN type, padding, hash algorithm or length is ever accepted. */
	COSRet checkSignType(unsigned char) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet checkPinType(unsigned char) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet checkPaddingType(unsigned char) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet checkHashAlg(uint32_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* The size_t pointer is never written, so the caller's variable keeps whatever it held before
	   the call. */
	COSRet getAlgBlockLen(uint32_t, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet getAlgKeyLen(uint32_t, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* Parameters stay unnamed because no body reads them; output buffers and their length pointers
	   are left untouched on every path. */
	COSRet encryptCmd(void *, void *, uint32_t, const unsigned char *, size_t, const unsigned char *, size_t, const unsigned char *, size_t, unsigned char *, size_t *, bool) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet doCmdMAC(void *, void *, uint32_t, const unsigned char *, size_t, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* From here on each operation takes the handle and context first; neither is dereferenced, so
	   null passes without fault. */
	COSRet setLabel(void *, void *, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet getDevInfo(void *, void *, _COSAPI_SKF_DevInfo *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet devAuth(void *, void *, uint32_t, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet changeDevAuthKey(void *, void *, uint32_t, const unsigned char *, size_t, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet changeDevAuthKey_Plain(void *, void *, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* No bytes are generated: the output buffer keeps its prior contents, which must not be read
	   as random data. */
	COSRet genRandom(void *, void *, unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* PIN operations refuse before anything is compared, so right and wrong PINs get the same
	   result. */
	COSRet verifyPin(void *, void *, unsigned char, uint16_t, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet changePin(void *, void *, unsigned char, uint16_t, const unsigned char *, size_t, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet unlockPin(void *, void *, uint16_t, const unsigned char *, size_t, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* The info structure is left exactly as the caller passed it. */
	COSRet getPinInfo(void *, void *, unsigned char, uint16_t, _COSAPI_SKF_PinInfo *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet clearSecureState(void *, void *, uint16_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* Application, file and container operations never create or remember anything, so an
	   enumeration after a create still reports nothing new. */
	COSRet createApplication(void *, void *, const Struct_cosAPPLICATIONINFO *) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* Neither the name buffer nor its length is updated. */
	COSRet enumApplication(void *, void *, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet deleteApplication(void *, void *, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet openApplication(void *, void *, const unsigned char *, size_t, _COSAPI_SKF_AppOpenInfo *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet closeApplication(void *, void *, uint16_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet createFile(void *, void *, uint16_t, const _COSAPI_SKF_FileAttr *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet deleteFile(void *, void *, uint16_t, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet enumFiles(void *, void *, uint16_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet getFileInfo(void *, void *, uint16_t, const unsigned char *, size_t, _COSAPI_SKF_FileInfo *) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* No bytes are copied and the returned length is not set. */
	COSRet readFile(void *, void *, uint16_t, size_t, size_t, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet writeFile(void *, void *, uint16_t, size_t, const unsigned char *, size_t, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* The uint16_t output is never assigned; a caller reading it gets its own initial value. */
	COSRet createContainer(void *, void *, uint16_t, const unsigned char *, size_t, uint16_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet openContainer(void *, void *, uint16_t, const unsigned char *, size_t, uint16_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet closeContainer(void *, void *, uint16_t, uint16_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet enumContainer(void *, void *, uint16_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet deleteContainer(void *, void *, uint16_t, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet getContainerInfo(void *, void *, uint16_t, const unsigned char *, size_t, _COSAPI_SKF_ContainerInfo *) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* Certificate import and export refuse regardless of the unsigned char selector. */
	COSRet importCertificate(void *, void *, uint16_t, uint16_t, unsigned char, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet exportCertificate(void *, void *, uint16_t, uint16_t, unsigned char, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* Key generation and import keep no key, so every later operation that would use it refuses on
	   its own. */
	COSRet genECCKeyPair(void *, void *, uint16_t, uint16_t, uint32_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet importECCKeyPair(void *, void *, uint16_t, uint16_t, uint32_t, uint32_t, uint32_t, const unsigned char *, size_t, uint32_t, const unsigned char *, size_t, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* No signature is produced and the uint32_t output is left unset. */
	COSRet eccSignData(void *, void *, uint16_t, uint16_t, unsigned char, const unsigned char *, size_t, const unsigned char *, size_t, uint32_t *, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet eccVerify(void *, void *, uint32_t, const unsigned char *, size_t, const unsigned char *, size_t, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* The session-key exports never hand out a value through their trailing uint16_t pointer. */
	COSRet eccExportSessionKey(void *, void *, uint16_t, uint16_t, uint32_t, const unsigned char *, size_t, uint32_t, uint32_t *, unsigned char *, size_t *, uint16_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet eccExportSessionKeyEx(void *, void *, uint16_t, uint16_t, uint16_t, uint32_t, const unsigned char *, size_t, uint32_t *, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet extECCEncrypt(void *, void *, uint32_t, const unsigned char *, size_t, const unsigned char *, size_t, uint32_t *, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet extECCDecrypt(void *, void *, uint32_t, const unsigned char *, size_t, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet extECCSign(void *, void *, uint32_t, const unsigned char *, size_t, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* The agreement calls refuse at the first step, and the later step refuses just the same
	   whether or not the first was attempted. */
	COSRet generateAgreementDataWithECC(void *, void *, uint16_t, uint16_t, uint32_t, const unsigned char *, size_t, uint32_t *, unsigned char *, size_t *, uint32_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet generateAgreementDataAndKeyWithECC(void *, void *, uint16_t, uint16_t, uint32_t, uint32_t, const unsigned char *, size_t, uint32_t, const unsigned char *, size_t, const unsigned char *, size_t, const unsigned char *, size_t, uint32_t *, unsigned char *, size_t *, uint16_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet generateKeyWithECC(void *, void *, uint16_t, uint16_t, uint32_t, uint32_t, const unsigned char *, size_t, uint32_t, const unsigned char *, size_t, const unsigned char *, size_t, uint16_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet exportPublicKey(void *, void *, uint16_t, uint16_t, unsigned char, unsigned char *, uint32_t *, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet importSessionKey(void *, void *, uint16_t, uint16_t, uint32_t, unsigned char, uint32_t, const unsigned char *, size_t, uint16_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet importSymmKey(void *, void *, uint16_t, uint16_t, uint32_t, const unsigned char *, size_t, uint16_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet setSymmKey(void *, void *, uint16_t, uint16_t, uint32_t, const unsigned char *, size_t, uint16_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* Encrypt, decrypt and MAC come as an init, one-shot, update and final group; since init
	   refuses, no state is begun, and the others refuse identically whether or not init was
	   called. */
	COSRet encryptInit(void *, void *, uint16_t, uint16_t, uint16_t, uint32_t, const unsigned char *, size_t, uint32_t, uint32_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet encrypt(void *, void *, uint16_t, uint16_t, uint16_t, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet encryptUpdate(void *, void *, uint16_t, uint16_t, uint16_t, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet encryptFinal(void *, void *, uint16_t, uint16_t, uint16_t, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet decryptInit(void *, void *, uint16_t, uint16_t, uint16_t, uint32_t, const unsigned char *, size_t, uint32_t, uint32_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet decrypt(void *, void *, uint16_t, uint16_t, uint16_t, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet decryptUpdate(void *, void *, uint16_t, uint16_t, uint16_t, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet decryptFinal(void *, void *, uint16_t, uint16_t, uint16_t, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet digestInit(void *, void *, uint32_t, uint32_t, const unsigned char *, size_t, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet digest(void *, void *, uint32_t, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* Unlike the other update calls, digestUpdate carries no uint16_t identifiers; it refuses just
	   the same. */
	COSRet digestUpdate(void *, void *, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet digestFinal(void *, void *, uint32_t, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet macInit(void *, void *, uint16_t, uint16_t, uint16_t, uint32_t, const unsigned char *, size_t, uint32_t, uint32_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet mac(void *, void *, uint16_t, uint16_t, uint16_t, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet macUpdate(void *, void *, uint16_t, uint16_t, uint16_t, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet macFinal(void *, void *, uint16_t, uint16_t, uint16_t, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* Destroying refuses too, so a known and an unknown key identifier cannot be told apart by the
	   result. */
	COSRet destroySessionKey(void *, void *, uint16_t, uint16_t, uint16_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* The RSA operations below follow the ECC pattern: nothing generated, imported or returned. */
	COSRet genExtRSAKey(void *, void *, uint16_t, _COSAPI_SKF_RSAPRIVATEKEYBLOB *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet genRSAKeyPair(void *, void *, uint16_t, uint16_t, uint16_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet importRSAKeyPair(void *, void *, uint16_t, uint16_t, uint32_t, const unsigned char *, uint32_t, uint32_t, const unsigned char *, uint32_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet RSASignData(void *, void *, uint16_t, uint16_t, unsigned char, uint32_t, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet RSAVerify(void *, void *, unsigned char, uint32_t, uint32_t, const unsigned char *, size_t, const unsigned char *, size_t, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet RSAExportSessionKey(void *, void *, uint16_t, uint16_t, uint32_t, uint32_t, const unsigned char *, size_t, unsigned char *, size_t *, uint16_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet RSAExportSessionKeyEx(void *, void *, uint16_t, uint16_t, uint16_t, uint32_t, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet extRSAPubKeyOperation(void *, void *, uint32_t, const unsigned char *, size_t, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* The key blob pointer is non-const but nothing is written through it. */
	COSRet extRSAPriKeyOperation(void *, void *, _COSAPI_SKF_RSAPRIVATEKEYBLOB *, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* Nothing is sent anywhere; the response buffer and its length stay as the caller set them. */
	COSRet sendCommand(void *, void *, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}
};

/* Each card operation takes a uint64_t before its buffers and refuses without producing answer
   bytes or updating the length. */
class NullReaderAPI : public ReaderAPI
{
public:
	COSRet powerOn(void *, void *, uint64_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* A powerOn and powerOff pair yields two refusals and no change of state. */
	COSRet powerOff(void *, void *, uint64_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* No response is written for any APDU, whatever its length. */
	COSRet sendAPDU(void *, void *, uint64_t, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet warmReset(void *, void *, uint64_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet coldReset(void *, void *, uint64_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}
};

/* The setters refuse without storing, so a get after a set never returns what was set. */
class NullTXNAAPI : public TXNAAPI
{
public:
	COSRet setSelfData(void *, void *, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* The record pointer is never dereferenced, so a null record is refused the same way as a
	   valid one. */
	COSRet setTemplate(void *, void *, const _COSAPI_FPRecord *, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet getTemplate(void *, void *, const _COSAPI_FPRecord *, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet setHash(void *, void *, const _COSAPI_FPRecord *, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet getHash(void *, void *, const _COSAPI_FPRecord *, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet setFingerName(void *, void *, const _COSAPI_FPRecord *, const char *) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* The name buffer is not terminated or filled, so its contents are whatever the caller left
	   there. */
	COSRet getFingerName(void *, void *, const _COSAPI_FPRecord *, char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* No FIDO response bytes are produced and the response length is not updated. */
	COSRet sendFidoCommand(void *, void *, const unsigned char *, size_t, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet setMultiFingerFlag(void *, void *, unsigned char) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* The flag output is never assigned. */
	COSRet getMultiFingerFlag(void *, void *, unsigned char *) override
	{
		return COS_NOT_SUPPORTED;
	}
};

/* Each SPI operation refuses; reads leave their buffer, length and level outputs as given. */
class NullSPIAPI : public SPIAPI
{
public:
	COSRet sensorSetReset(void *, void *, unsigned char) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet setCS(void *, void *, unsigned char) override
	{
		return COS_NOT_SUPPORTED;
	}

	/* No bytes are written out, whatever the length. */
	COSRet spiWrite(void *, void *, const unsigned char *, size_t) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet spiRead(void *, void *, unsigned char *, size_t *) override
	{
		return COS_NOT_SUPPORTED;
	}

	COSRet getIntLevel(void *, void *, unsigned char *) override
	{
		return COS_NOT_SUPPORTED;
	}
};

} /* namespace facade_test */

#endif
