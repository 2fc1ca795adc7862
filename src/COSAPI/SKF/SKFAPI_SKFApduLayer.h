/* The SKF command layer of the UKey, SPI key and serial keys: every SKF
 * operation as extended APDUs (CmdSet_UKeyEx), one body for the three
 * transports. A subclass names its transport, its framing record and its
 * channel parameters; the bytes of every APDU are the same in all three.
 *
 * Caller lengths that cannot travel are refused before anything is sent
 * (DATA_LEN_ERROR): PINs and keys over their 16-byte block, data fields
 * over 65,535 bytes, file ranges beyond the 64 KiB that 16-bit offsets
 * address, file names that leave no room for data, ECC cipher blocks
 * shorter than their header, RSA keys over 2,048 bits. Every length the
 * key sends is checked against the bytes received (RECEIVE_DATA_INVALID). */
#ifndef COSAPI_SKF_SKFAPI_SKFAPDULAYER_H
#define COSAPI_SKF_SKFAPI_SKFAPDULAYER_H

#include "COSAPI/SKF/SKFAPIBase.h"

/* Implements every SKFAPIBase operation as extended APDUs taken from the command set that
   newApduSet returns, leaving each transport subclass to say only how the bytes travel. Every
   method takes the same opaque handle and context pair first. Objects on the key are then named by
   small ids that earlier calls hand back: an application by appId, a container by the id that
   createContainer or openContainer writes, and a session key by the keyId that the import, export
   and agreement calls write. The certificate, key-pair, cipher and MAC methods only work with ids
   obtained this way. Private helpers cover the shapes that repeat: name lists, container lookup,
   PIN changes, stream setup, stream data and cipher replies. */
class SKFAPI_SKFApduLayer : public SKFAPIBase
{
public:
	/* Marked override, so SKFAPIBase has a virtual destructor, and deleting a transport subclass
	   through a base pointer runs this destructor and the subclass's. */
	~SKFAPI_SKFApduLayer() override;

	/* length counts the bytes of label; a label that does not fit one data field (over 65,535
	   bytes) returns DATA_LEN_ERROR with nothing sent. */
	COSRet setLabel(void *handle, void *context, const unsigned char *label,
			size_t length) override;
	/* info is filled from the key's reply; a reply whose own lengths disagree with the bytes
	   received gives RECEIVE_DATA_INVALID. */
	COSRet getDevInfo(void *handle, void *context, _COSAPI_SKF_DevInfo *info) override;
	/* Every argument is input, so the only result is the returned status. */
	COSRet devAuth(void *handle, void *context, uint32_t algorithm, const unsigned char *data,
		       size_t length) override;
	/* key and newKey are each held to the 16-byte key block, so a keyLength or newKeyLength of 17
	   returns DATA_LEN_ERROR before any APDU goes out. */
	COSRet changeDevAuthKey(void *handle, void *context, uint32_t algorithm,
				const unsigned char *key, size_t keyLength,
				const unsigned char *newKey, size_t newKeyLength) override;
	/* Takes one prepared block in place of the separate algorithm, old key and new key of
	   changeDevAuthKey; length covers the whole block. */
	COSRet changeDevAuthKey_Plain(void *handle, void *context, const unsigned char *data,
				      size_t length) override;
	/* pinType and appId together choose the PIN; a PIN longer than its 16-byte block is refused
	   before sending. */
	COSRet verifyPin(void *handle, void *context, unsigned char pinType, uint16_t appId,
			 const unsigned char *pin, size_t length) override;
	/* Both PINs are held to the 16-byte block on their own, so a 16-byte oldPin with a 17-byte
	   newPin still fails. */
	COSRet changePin(void *handle, void *context, unsigned char pinType, uint16_t appId,
			 const unsigned char *oldPin, size_t oldLength, const unsigned char *newPin,
			 size_t newLength) override;
	/* Unlike changePin there is no pinType argument; adminPin and newPin each obey the 16-byte
	   limit. */
	COSRet unlockPin(void *handle, void *context, uint16_t appId, const unsigned char *adminPin,
			 size_t adminLength, const unsigned char *newPin,
			 size_t newLength) override;
	/* Output goes only to info; the PIN is chosen the same way as in verifyPin. */
	COSRet getPinInfo(void *handle, void *context, unsigned char pinType, uint16_t appId,
			  _COSAPI_SKF_PinInfo *info) override;
	COSRet clearSecureState(void *handle, void *context, uint16_t appId) override;
	COSRet createApplication(void *handle, void *context,
				 const Struct_cosAPPLICATIONINFO *info) override;
	/* names receives the list and *length its byte count; the list follows the nameList rule that
	   an empty reply is a single zero byte. */
	COSRet enumApplication(void *handle, void *context, unsigned char *names,
			       size_t *length) override;
	COSRet deleteApplication(void *handle, void *context, const unsigned char *name,
				 size_t length) override;
	/* The application is found by name, not by appId; its details come back in info. */
	COSRet openApplication(void *handle, void *context, const unsigned char *name,
			       size_t length, _COSAPI_SKF_AppOpenInfo *info) override;
	COSRet closeApplication(void *handle, void *context, uint16_t appId) override;
	/* attr is only read, and the file is created inside application appId. */
	COSRet createFile(void *handle, void *context, uint16_t appId,
			  const _COSAPI_SKF_FileAttr *attr) override;
	/* Files are named here, while the container calls further down name containers by id once they
	   are open. */
	COSRet deleteFile(void *handle, void *context, uint16_t appId, const unsigned char *name,
			  size_t length) override;
	/* Same output layout as enumApplication, limited to the files of appId. */
	COSRet enumFiles(void *handle, void *context, uint16_t appId, unsigned char *names,
			 size_t *length) override;
	COSRet getFileInfo(void *handle, void *context, uint16_t appId, const unsigned char *name,
			   size_t length, _COSAPI_SKF_FileInfo *info) override;
	/* offset and size are size_t, yet the range must stay within the 64 KiB that 16-bit offsets
	   reach: offset 65,000 with size 1,000 ends at 66,000 and returns DATA_LEN_ERROR. */
	COSRet readFile(void *handle, void *context, uint16_t appId, size_t offset, size_t size,
			const unsigned char *name, size_t nameLength, unsigned char *output,
			size_t *outputLength) override;
	/* The name and the data share one command, so a longer name leaves less room for data; a name
	   that leaves none, or an offset plus length beyond 64 KiB, is refused before sending. */
	COSRet writeFile(void *handle, void *context, uint16_t appId, size_t offset,
			 const unsigned char *name, size_t nameLength, const unsigned char *data,
			 size_t length) override;
	/* Writes the new container's id to *containerId; the certificate, key and stream methods take
	   that id rather than the name. */
	COSRet createContainer(void *handle, void *context, uint16_t appId,
			       const unsigned char *name, size_t length,
			       uint16_t *containerId) override;
	/* Same output as createContainer, for a container that already exists. */
	COSRet openContainer(void *handle, void *context, uint16_t appId, const unsigned char *name,
			     size_t length, uint16_t *containerId) override;
	COSRet closeContainer(void *handle, void *context, uint16_t appId,
			      uint16_t containerId) override;
	COSRet enumContainer(void *handle, void *context, uint16_t appId, unsigned char *names,
			     size_t *length) override;
	/* Addressed by name, unlike closeContainer, which takes the id. */
	COSRet deleteContainer(void *handle, void *context, uint16_t appId,
			       const unsigned char *name, size_t length) override;
	COSRet getContainerInfo(void *handle, void *context, uint16_t appId,
				const unsigned char *name, size_t length,
				_COSAPI_SKF_ContainerInfo *info) override;
	/* The certificate is only read; signFlag travels with it. */
	COSRet importCertificate(void *handle, void *context, uint16_t appId, uint16_t containerId,
				 unsigned char signFlag, const unsigned char *cert,
				 size_t length) override;
	COSRet exportCertificate(void *handle, void *context, uint16_t appId, uint16_t containerId,
				 unsigned char signFlag, unsigned char *cert,
				 size_t *length) override;
	/* Only the public half is written back; no parameter carries a private key out. */
	COSRet genECCKeyPair(void *handle, void *context, uint16_t appId, uint16_t containerId,
			     uint32_t algorithm, unsigned char *publicKey, size_t *length) override;
	/* Every blob here is input, each with its own length, next to the version, symmAlg, bits and
	   keyBits values. */
	COSRet importECCKeyPair(void *handle, void *context, uint16_t appId, uint16_t containerId,
				uint32_t version, uint32_t symmAlg, uint32_t bits,
				const unsigned char *symmKey, size_t symmKeyLength,
				uint32_t keyBits, const unsigned char *publicKey,
				size_t publicKeyLength, const unsigned char *privateKey,
				size_t privateKeyLength) override;
	/* Besides the signature, *bits receives the key size stated in the reply. */
	COSRet eccSignData(void *handle, void *context, uint16_t appId, uint16_t containerId,
			   unsigned char mode, const unsigned char *id, size_t idLength,
			   const unsigned char *data, size_t length, uint32_t *bits,
			   unsigned char *signature, size_t *signatureLength) override;
	/* No appId or container is involved: the public key comes from the caller, and the result is
	   only the status. */
	COSRet eccVerify(void *handle, void *context, uint32_t bits, const unsigned char *publicKey,
			 size_t publicKeyLength, const unsigned char *data, size_t length,
			 const unsigned char *signature, size_t signatureLength) override;
	/* Writes a new session key's keyId together with its wrapped form, the same outputs that
	   cipherOut fills. */
	COSRet eccExportSessionKey(void *handle, void *context, uint16_t appId,
				   uint16_t containerId, uint32_t algorithm,
				   const unsigned char *publicKey, size_t publicKeyLength,
				   uint32_t bits, uint32_t *outBits, unsigned char *cipher,
				   size_t *cipherLength, uint16_t *keyId) override;
	/* Takes an existing keyId instead of writing a new one; the remaining outputs match
	   eccExportSessionKey. */
	COSRet eccExportSessionKeyEx(void *handle, void *context, uint16_t appId,
				     uint16_t containerId, uint16_t keyId, uint32_t bits,
				     const unsigned char *publicKey, size_t publicKeyLength,
				     uint32_t *outBits, unsigned char *cipher,
				     size_t *cipherLength) override;
	/* Works only on caller-supplied keys, with no application or container, and writes the
	   ciphertext with *outBits. */
	COSRet extECCEncrypt(void *handle, void *context, uint32_t bits,
			     const unsigned char *publicKey, size_t publicKeyLength,
			     const unsigned char *input, size_t inputLength, uint32_t *outBits,
			     unsigned char *cipher, size_t *cipherLength) override;
	/* cipher must be at least as long as its ECC header, or the call returns DATA_LEN_ERROR
	   without reaching the key. */
	COSRet extECCDecrypt(void *handle, void *context, uint32_t bits,
			     const unsigned char *privateKey, size_t privateKeyLength,
			     const unsigned char *cipher, size_t cipherLength,
			     unsigned char *output, size_t *outputLength) override;
	COSRet extECCSign(void *handle, void *context, uint32_t bits,
			  const unsigned char *privateKey, size_t privateKeyLength,
			  const unsigned char *data, size_t length, unsigned char *signature,
			  size_t *signatureLength) override;
	/* The *agreementId written here is the value that generateKeyWithECC later takes as
	   agreementId. */
	COSRet generateAgreementDataWithECC(void *handle, void *context, uint16_t appId,
					    uint16_t containerId, uint32_t algorithm,
					    const unsigned char *id, size_t idLength,
					    uint32_t *bits, unsigned char *publicKey,
					    size_t *publicKeyLength,
					    uint32_t *agreementId) override;
	/* Finishes in one call by writing both the temporary public key and a keyId, with no
	   agreementId step. */
	COSRet generateAgreementDataAndKeyWithECC(
		void *handle, void *context, uint16_t appId, uint16_t containerId,
		uint32_t algorithm, uint32_t bits, const unsigned char *publicKey,
		size_t publicKeyLength, uint32_t tempBits, const unsigned char *tempPublicKey,
		size_t tempPublicKeyLength, const unsigned char *id, size_t idLength,
		const unsigned char *peerId, size_t peerIdLength, uint32_t *outBits,
		unsigned char *outTempPublicKey, size_t *outTempPublicKeyLength,
		uint16_t *keyId) override;
	/* Consumes the agreementId from generateAgreementDataWithECC and writes the resulting session
	   keyId. */
	COSRet generateKeyWithECC(void *handle, void *context, uint16_t appId, uint16_t containerId,
				  uint32_t agreementId, uint32_t bits,
				  const unsigned char *publicKey, size_t publicKeyLength,
				  uint32_t tempBits, const unsigned char *tempPublicKey,
				  size_t tempPublicKeyLength, const unsigned char *id,
				  size_t idLength, uint16_t *keyId) override;
	/* signFlag picks the key pair; key, *bits and output are all written by this call. */
	COSRet exportPublicKey(void *handle, void *context, uint16_t appId, uint16_t containerId,
			       unsigned char signFlag, unsigned char *key, uint32_t *bits,
			       unsigned char *output, size_t *outputLength) override;
	/* wrapped is unwrapped inside container containerId, and the resulting key is named by the
	   *keyId written back. */
	COSRet importSessionKey(void *handle, void *context, uint16_t appId, uint16_t containerId,
				uint32_t algorithm, unsigned char type, uint32_t bits,
				const unsigned char *wrapped, size_t length,
				uint16_t *keyId) override;
	/* key is held to the 16-byte block; longer keys return DATA_LEN_ERROR. */
	COSRet importSymmKey(void *handle, void *context, uint16_t appId, uint16_t containerId,
			     uint32_t algorithm, const unsigned char *key, size_t length,
			     uint16_t *keyId) override;
	/* Same arguments and same 16-byte limit as importSymmKey; it also writes a keyId. */
	COSRet setSymmKey(void *handle, void *context, uint16_t appId, uint16_t containerId,
			  uint32_t algorithm, const unsigned char *key, size_t length,
			  uint16_t *keyId) override;
	/* The iv, padding and feedBits are sent together with the key path appId, containerId and
	   keyId, the same triple that the encrypt data calls take. */
	COSRet encryptInit(void *handle, void *context, uint16_t appId, uint16_t containerId,
			   uint16_t keyId, uint32_t algorithm, const unsigned char *iv,
			   size_t ivLength, uint32_t padding, uint32_t feedBits) override;
	/* Single-shot form; an input over 65,535 bytes is refused before sending. */
	COSRet encrypt(void *handle, void *context, uint16_t appId, uint16_t containerId,
		       uint16_t keyId, const unsigned char *input, size_t inputLength,
		       unsigned char *output, size_t *outputLength) override;
	/* Data calls need an output length pointer; a missing one returns ARGUMENTBAD. */
	COSRet encryptUpdate(void *handle, void *context, uint16_t appId, uint16_t containerId,
			     uint16_t keyId, const unsigned char *input, size_t inputLength,
			     unsigned char *output, size_t *outputLength) override;
	/* Also takes input, so the last piece of data can travel with the final command. */
	COSRet encryptFinal(void *handle, void *context, uint16_t appId, uint16_t containerId,
			    uint16_t keyId, const unsigned char *input, size_t inputLength,
			    unsigned char *output, size_t *outputLength) override;
	/* Mirrors encryptInit, with the same parameter list, for decryption. */
	COSRet decryptInit(void *handle, void *context, uint16_t appId, uint16_t containerId,
			   uint16_t keyId, uint32_t algorithm, const unsigned char *iv,
			   size_t ivLength, uint32_t padding, uint32_t feedBits) override;
	COSRet decrypt(void *handle, void *context, uint16_t appId, uint16_t containerId,
		       uint16_t keyId, const unsigned char *input, size_t inputLength,
		       unsigned char *output, size_t *outputLength) override;
	COSRet decryptUpdate(void *handle, void *context, uint16_t appId, uint16_t containerId,
			     uint16_t keyId, const unsigned char *input, size_t inputLength,
			     unsigned char *output, size_t *outputLength) override;
	/* Like encryptFinal, carries a last input piece along with the final command. */
	COSRet decryptFinal(void *handle, void *context, uint16_t appId, uint16_t containerId,
			    uint16_t keyId, const unsigned char *input, size_t inputLength,
			    unsigned char *output, size_t *outputLength) override;
	/* publicKey and id are optional-length inputs given at init; no output is produced here. */
	COSRet digestInit(void *handle, void *context, uint32_t algorithm, uint32_t bits,
			  const unsigned char *publicKey, size_t publicKeyLength,
			  const unsigned char *id, size_t idLength) override;
	COSRet digest(void *handle, void *context, uint32_t algorithm, const unsigned char *input,
		      size_t inputLength, unsigned char *output, size_t *outputLength) override;
	/* Has no key path and no output; data only accumulates until digestFinal. */
	COSRet digestUpdate(void *handle, void *context, const unsigned char *input,
			    size_t inputLength) override;
	COSRet digestFinal(void *handle, void *context, uint32_t algorithm,
			   const unsigned char *input, size_t inputLength, unsigned char *output,
			   size_t *outputLength) override;
	/* Parameter list is the same as encryptInit and decryptInit. */
	COSRet macInit(void *handle, void *context, uint16_t appId, uint16_t containerId,
		       uint16_t keyId, uint32_t algorithm, const unsigned char *iv, size_t ivLength,
		       uint32_t padding, uint32_t feedBits) override;
	COSRet mac(void *handle, void *context, uint16_t appId, uint16_t containerId,
		   uint16_t keyId, const unsigned char *input, size_t inputLength,
		   unsigned char *output, size_t *outputLength) override;
	/* Unlike encryptUpdate there is no output, so the only result is status. */
	COSRet macUpdate(void *handle, void *context, uint16_t appId, uint16_t containerId,
			 uint16_t keyId, const unsigned char *input, size_t inputLength) override;
	/* The MAC comes back only here or from the single-shot mac. */
	COSRet macFinal(void *handle, void *context, uint16_t appId, uint16_t containerId,
			uint16_t keyId, const unsigned char *input, size_t inputLength,
			unsigned char *output, size_t *outputLength) override;
	/* After this the keyId no longer names a key for the stream calls. */
	COSRet destroySessionKey(void *handle, void *context, uint16_t appId, uint16_t containerId,
				 uint16_t keyId) override;
	/* bits above 2,048 return DATA_LEN_ERROR; the generated private key blob is written to key. */
	COSRet genExtRSAKey(void *handle, void *context, uint16_t bits,
			    _COSAPI_SKF_RSAPRIVATEKEYBLOB *key) override;
	/* bits is only 16 bits wide, and the 2,048-bit limit applies; only the public key is written
	   back. */
	COSRet genRSAKeyPair(void *handle, void *context, uint16_t appId, uint16_t containerId,
			     uint16_t bits, unsigned char *publicKey, size_t *length) override;
	/* Lengths here are uint32_t, not size_t like the other methods. */
	COSRet importRSAKeyPair(void *handle, void *context, uint16_t appId, uint16_t containerId,
				uint32_t algorithm, const unsigned char *wrappedKey,
				uint32_t wrappedLength, uint32_t bits,
				const unsigned char *encryptedPair,
				uint32_t encryptedLength) override;
	COSRet RSASignData(void *handle, void *context, uint16_t appId, uint16_t containerId,
			   unsigned char mode, uint32_t hashAlg, const unsigned char *data,
			   size_t length, unsigned char *signature,
			   size_t *signatureLength) override;
	/* Only the modulus is passed, with no exponent argument; bits gives its size. */
	COSRet RSAVerify(void *handle, void *context, unsigned char mode, uint32_t hashAlg,
			 uint32_t bits, const unsigned char *modulus, size_t modulusLength,
			 const unsigned char *data, size_t length, const unsigned char *signature,
			 size_t signatureLength) override;
	/* Writes a new keyId and the session key wrapped under the caller's RSA public key. */
	COSRet RSAExportSessionKey(void *handle, void *context, uint16_t appId,
				   uint16_t containerId, uint32_t algorithm, uint32_t bits,
				   const unsigned char *publicKey, size_t publicKeyLength,
				   unsigned char *cipher, size_t *cipherLength,
				   uint16_t *keyId) override;
	/* Wraps an existing keyId and does not write a new one. */
	COSRet RSAExportSessionKeyEx(void *handle, void *context, uint16_t appId,
				     uint16_t containerId, uint16_t keyId, uint32_t bits,
				     const unsigned char *publicKey, size_t publicKeyLength,
				     unsigned char *cipher, size_t *cipherLength) override;
	/* Uses a caller modulus with no container; output receives the transformed block. */
	COSRet extRSAPubKeyOperation(void *handle, void *context, uint32_t bits,
				     const unsigned char *modulus, size_t modulusLength,
				     const unsigned char *input, size_t inputLength,
				     unsigned char *output, size_t *outputLength) override;
	/* key is a non-const pointer to the private key blob; input and output are sized separately. */
	COSRet extRSAPriKeyOperation(void *handle, void *context,
				     _COSAPI_SKF_RSAPRIVATEKEYBLOB *key, const unsigned char *input,
				     size_t inputLength, unsigned char *output,
				     size_t *outputLength) override;

protected:
	/* Protected, so only the transport subclasses can construct one. */
	SKFAPI_SKFApduLayer() = default;

	/* A fresh CmdSet_UKeyEx. */
	std::unique_ptr<CmdSetApdu> newApduSet() const override;

private:
	/* Name lists: an empty reply is one zero byte. */
	COSRet nameList(void *handle, void *context, const Apdu &a, unsigned char *out,
			size_t *outLength);
	/* Init of a cipher or MAC stream with the cipher parameter block. */
	COSRet streamInit(void *handle, void *context, unsigned char ins, uint16_t appId,
			  uint16_t containerId, uint16_t keyId, uint32_t parameter,
			  const unsigned char *iv, size_t ivLength, uint32_t padding,
			  uint32_t feedBits);
	/* Creates or opens (by ins) the named container of an application;
	 * the reply is its BE16 id. */
	COSRet containerByName(unsigned char ins, void *handle, void *context, uint16_t appId,
			       const unsigned char *name, size_t length, uint16_t *containerId);
	/* One data command of a stream: key path and input; the whole reply
	 * is the output. No output length, or no input where one is needed,
	 * is ARGUMENTBAD. */
	COSRet streamData(bool needInput, void *handle, void *context, const Apdu &head,
			  uint16_t appId, uint16_t containerId, uint16_t keyId,
			  const unsigned char *input, size_t inputLength, unsigned char *output,
			  size_t *outputLength);
	/* ins and p2 select the command; authPin authorises and newPin replaces it, and each is held
	   to the 16-byte block. */
	COSRet pinChange(void *handle, void *context, unsigned char ins, unsigned char p2,
			 uint16_t appId, const unsigned char *authPin, size_t authLength,
			 const unsigned char *newPin, size_t newLength);
	/* Cipher reply, then any fields after C2. */
	COSRet cipherOut(void *handle, void *context, const Apdu &a, uint32_t *bits,
			 unsigned char *output, size_t *outputLength, uint16_t *keyId);
};

#endif
