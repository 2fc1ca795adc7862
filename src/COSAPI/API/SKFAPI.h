/* Smart-key (SKF) interface; every operation is provided by the implementing
 * class. The first eight are auxiliary: the checks and size queries take no
 * device handle, encryptCmd and doCmdMAC do. Every later operation takes the
 * connection's DevHandle and the caller's _cosDeviceContext (may be null)
 * as opaque pointers first. The destructor sits after the auxiliary
 * operations in the table of virtual operations. Lengths are 64-bit,
 * application, container and session-key ids 16-bit, algorithms 32-bit. */
#ifndef COSAPI_API_SKFAPI_H
#define COSAPI_API_SKFAPI_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/API/SKFRecords.h"
#include "COSAPI/COSAPIType.h"

/* With every operation pure virtual, SKFAPI itself cannot be created. A concrete class must
   override all of them, and callers hold it through SKFAPI pointers or references. */
class SKFAPI
{
public:
	SKFAPI() = default;

	/* Copy construction and copy assignment are deleted and no move is declared, so an
	   implementation object is neither copied nor moved. */
	SKFAPI(const SKFAPI &) = delete;
	SKFAPI &operator=(const SKFAPI &) = delete;

	/* The three type checks take one byte and return only a COSRet, so the whole verdict on a
	   sign, PIN or padding type is carried by the returned code. */
	virtual COSRet checkSignType(unsigned char type) = 0;
	virtual COSRet checkPinType(unsigned char type) = 0;
	virtual COSRet checkPaddingType(unsigned char type) = 0;
	/* Algorithm ids here are 32-bit, the same width every later operation uses for its algorithm
	   argument. */
	virtual COSRet checkHashAlg(uint32_t algorithm) = 0;
	/* Both size queries report through a size_t pointer rather than the return value, which stays
	   a COSRet like every other operation. */
	virtual COSRet getAlgBlockLen(uint32_t algorithm, size_t *length) = 0;
	virtual COSRet getAlgKeyLen(uint32_t algorithm, size_t *length) = 0;
	/* encryptCmd takes the key and IV as caller-supplied byte ranges rather than an id of a key
	   held on the device, plus a raw flag; the result comes back through an output buffer and a
	   size_t length pointer. */
	virtual COSRet encryptCmd(void *handle, void *context, uint32_t algorithm,
				  const unsigned char *key, size_t keyLength,
				  const unsigned char *iv, size_t ivLength,
				  const unsigned char *input, size_t inputLength,
				  unsigned char *output, size_t *outputLength, bool raw) = 0;
	/* doCmdMAC likewise takes the key bytes directly together with a command range, and returns
	   the MAC through a buffer and length pointer. */
	virtual COSRet doCmdMAC(void *handle, void *context, uint32_t algorithm,
				const unsigned char *key, size_t keyLength,
				const unsigned char *command, size_t commandLength,
				unsigned char *mac, size_t *macLength) = 0;

	/* Virtual, so deleting a concrete object through an SKFAPI pointer runs the derived
	   destructor. Keep the declaration at this position, since reordering virtual members changes
	   the table order described above. */
	virtual ~SKFAPI();

	/* setLabel through genRandom take no application or container id; they act on the handle
	   alone. */
	virtual COSRet setLabel(void *handle, void *context, const unsigned char *label,
				size_t length) = 0;
	virtual COSRet getDevInfo(void *handle, void *context, _COSAPI_SKF_DevInfo *info) = 0;
	virtual COSRet devAuth(void *handle, void *context, uint32_t algorithm,
			       const unsigned char *data, size_t length) = 0;
	/* changeDevAuthKey takes an algorithm and both the current and new key as separate byte
	   ranges, while changeDevAuthKey_Plain takes a single data range and no algorithm. */
	virtual COSRet changeDevAuthKey(void *handle, void *context, uint32_t algorithm,
					const unsigned char *key, size_t keyLength,
					const unsigned char *newKey, size_t newKeyLength) = 0;
	virtual COSRet changeDevAuthKey_Plain(void *handle, void *context,
					      const unsigned char *data, size_t length) = 0;
	virtual COSRet genRandom(void *handle, void *context, unsigned char *output,
				 size_t length) = 0;
	/* PIN operations name the application by its 16-bit appId. verifyPin, changePin and getPinInfo
	   also take a one-byte pinType, while unlockPin takes none and pairs an admin PIN with the new
	   PIN instead. */
	virtual COSRet verifyPin(void *handle, void *context, unsigned char pinType,
				 uint16_t appId, const unsigned char *pin, size_t length) = 0;
	virtual COSRet changePin(void *handle, void *context, unsigned char pinType,
				 uint16_t appId, const unsigned char *oldPin, size_t oldLength,
				 const unsigned char *newPin, size_t newLength) = 0;
	virtual COSRet unlockPin(void *handle, void *context, uint16_t appId,
				 const unsigned char *adminPin, size_t adminLength,
				 const unsigned char *newPin, size_t newLength) = 0;
	virtual COSRet getPinInfo(void *handle, void *context, unsigned char pinType,
				  uint16_t appId, _COSAPI_SKF_PinInfo *info) = 0;
	virtual COSRet clearSecureState(void *handle, void *context, uint16_t appId) = 0;
	/* The whole application record is passed at once, including both PINs and their retry counts
	   and the create-file rights. */
	virtual COSRet createApplication(void *handle, void *context,
					 const Struct_cosAPPLICATIONINFO *info) = 0;
	/* enumApplication, enumFiles and enumContainer all return names packed into one byte buffer
	   whose size goes through a size_t length pointer. */
	virtual COSRet enumApplication(void *handle, void *context, unsigned char *names,
				       size_t *length) = 0;
	virtual COSRet deleteApplication(void *handle, void *context, const unsigned char *name,
					 size_t length) = 0;
	/* Applications are named by bytes and length on create, open and delete, but closeApplication
	   and all later calls take a uint16_t appId. _COSAPI_SKF_AppOpenInfo stores appId as a
	   uint32_t. */
	virtual COSRet openApplication(void *handle, void *context, const unsigned char *name,
				       size_t length, _COSAPI_SKF_AppOpenInfo *info) = 0;
	virtual COSRet closeApplication(void *handle, void *context, uint16_t appId) = 0;
	/* createFile takes its name, size and read and write rights in one _COSAPI_SKF_FileAttr.
	   deleteFile, getFileInfo, readFile and writeFile instead identify the file by a name range. */
	virtual COSRet createFile(void *handle, void *context, uint16_t appId,
				  const _COSAPI_SKF_FileAttr *attr) = 0;
	virtual COSRet deleteFile(void *handle, void *context, uint16_t appId,
				  const unsigned char *name, size_t length) = 0;
	virtual COSRet enumFiles(void *handle, void *context, uint16_t appId, unsigned char *names,
				 size_t *length) = 0;
	virtual COSRet getFileInfo(void *handle, void *context, uint16_t appId,
				   const unsigned char *name, size_t length,
				   _COSAPI_SKF_FileInfo *info) = 0;
	/* readFile takes an offset and a requested size ahead of the file name, and a separate output
	   buffer with a length pointer. In writeFile the name follows the offset directly and the data
	   length is passed by value. */
	virtual COSRet readFile(void *handle, void *context, uint16_t appId, size_t offset,
				size_t size, const unsigned char *name, size_t nameLength,
				unsigned char *output, size_t *outputLength) = 0;
	virtual COSRet writeFile(void *handle, void *context, uint16_t appId, size_t offset,
				 const unsigned char *name, size_t nameLength,
				 const unsigned char *data, size_t length) = 0;
	/* createContainer and openContainer both hand back a 16-bit containerId through a pointer.
	   closeContainer takes that id, whereas deleteContainer and getContainerInfo take the
	   container name again. */
	virtual COSRet createContainer(void *handle, void *context, uint16_t appId,
				       const unsigned char *name, size_t length,
				       uint16_t *containerId) = 0;
	virtual COSRet openContainer(void *handle, void *context, uint16_t appId,
				     const unsigned char *name, size_t length,
				     uint16_t *containerId) = 0;
	virtual COSRet closeContainer(void *handle, void *context, uint16_t appId,
				      uint16_t containerId) = 0;
	virtual COSRet enumContainer(void *handle, void *context, uint16_t appId,
				     unsigned char *names, size_t *length) = 0;
	virtual COSRet deleteContainer(void *handle, void *context, uint16_t appId,
				       const unsigned char *name, size_t length) = 0;
	/* _COSAPI_SKF_ContainerInfo is byte-packed: 1 + 4 + 4 + 1 + 1 gives 11 bytes, so its two
	   uint32_t fields sit at unaligned offsets 1 and 5. */
	virtual COSRet getContainerInfo(void *handle, void *context, uint16_t appId,
					const unsigned char *name, size_t length,
					_COSAPI_SKF_ContainerInfo *info) = 0;
	/* Certificates are addressed by the appId and containerId pair plus a one-byte signFlag;
	   import takes the bytes by value length, while export fills a buffer through a length
	   pointer. */
	virtual COSRet importCertificate(void *handle, void *context, uint16_t appId,
					 uint16_t containerId, unsigned char signFlag,
					 const unsigned char *cert, size_t length) = 0;
	virtual COSRet exportCertificate(void *handle, void *context, uint16_t appId,
					 uint16_t containerId, unsigned char signFlag,
					 unsigned char *cert, size_t *length) = 0;
	virtual COSRet genECCKeyPair(void *handle, void *context, uint16_t appId,
				     uint16_t containerId, uint32_t algorithm,
				     unsigned char *publicKey, size_t *length) = 0;
	/* Besides the public and private key ranges, the import carries a version, a symmetric
	   algorithm with its bit size and key bytes, and keyBits, each range with its own length. */
	virtual COSRet importECCKeyPair(void *handle, void *context, uint16_t appId,
					uint16_t containerId, uint32_t version, uint32_t symmAlg,
					uint32_t bits, const unsigned char *symmKey,
					size_t symmKeyLength, uint32_t keyBits,
					const unsigned char *publicKey, size_t publicKeyLength,
					const unsigned char *privateKey,
					size_t privateKeyLength) = 0;
	/* The signer is chosen by appId and containerId. mode and an id range precede the data, and
	   bits is a pointer returned alongside the signature. */
	virtual COSRet eccSignData(void *handle, void *context, uint16_t appId,
				   uint16_t containerId, unsigned char mode,
				   const unsigned char *id, size_t idLength,
				   const unsigned char *data, size_t length, uint32_t *bits,
				   unsigned char *signature, size_t *signatureLength) = 0;
	/* eccVerify takes no appId or containerId: the public key arrives as caller bytes, so no
	   stored container is named. */
	virtual COSRet eccVerify(void *handle, void *context, uint32_t bits,
				 const unsigned char *publicKey, size_t publicKeyLength,
				 const unsigned char *data, size_t length,
				 const unsigned char *signature, size_t signatureLength) = 0;
	/* This call returns a new 16-bit keyId through a pointer, whereas eccExportSessionKeyEx takes
	   an existing keyId as input. Both return outBits and cipher bytes with a length pointer. */
	virtual COSRet eccExportSessionKey(void *handle, void *context, uint16_t appId,
					   uint16_t containerId, uint32_t algorithm,
					   const unsigned char *publicKey, size_t publicKeyLength,
					   uint32_t bits, uint32_t *outBits,
					   unsigned char *cipher, size_t *cipherLength,
					   uint16_t *keyId) = 0;
	virtual COSRet eccExportSessionKeyEx(void *handle, void *context, uint16_t appId,
					     uint16_t containerId, uint16_t keyId,
					     uint32_t bits, const unsigned char *publicKey,
					     size_t publicKeyLength, uint32_t *outBits,
					     unsigned char *cipher, size_t *cipherLength) = 0;
	/* The three ext ECC operations take their keys as caller byte ranges with a bits value and
	   name no appId or containerId. */
	virtual COSRet extECCEncrypt(void *handle, void *context, uint32_t bits,
				     const unsigned char *publicKey, size_t publicKeyLength,
				     const unsigned char *input, size_t inputLength,
				     uint32_t *outBits, unsigned char *cipher,
				     size_t *cipherLength) = 0;
	virtual COSRet extECCDecrypt(void *handle, void *context, uint32_t bits,
				     const unsigned char *privateKey, size_t privateKeyLength,
				     const unsigned char *cipher, size_t cipherLength,
				     unsigned char *output, size_t *outputLength) = 0;
	virtual COSRet extECCSign(void *handle, void *context, uint32_t bits,
				  const unsigned char *privateKey, size_t privateKeyLength,
				  const unsigned char *data, size_t length,
				  unsigned char *signature, size_t *signatureLength) = 0;
	/* This call returns a 32-bit agreementId through a pointer. generateKeyWithECC takes that id
	   back as input and yields a 16-bit keyId. */
	virtual COSRet generateAgreementDataWithECC(void *handle, void *context, uint16_t appId,
						    uint16_t containerId, uint32_t algorithm,
						    const unsigned char *id, size_t idLength,
						    uint32_t *bits, unsigned char *publicKey,
						    size_t *publicKeyLength,
						    uint32_t *agreementId) = 0;
	/* Combines both steps in one call: it takes the other side's public and temporary keys and
	   both id ranges, and returns outBits, its own temporary public key and a keyId. */
	virtual COSRet generateAgreementDataAndKeyWithECC(
		void *handle, void *context, uint16_t appId, uint16_t containerId,
		uint32_t algorithm, uint32_t bits, const unsigned char *publicKey,
		size_t publicKeyLength, uint32_t tempBits, const unsigned char *tempPublicKey,
		size_t tempPublicKeyLength, const unsigned char *id, size_t idLength,
		const unsigned char *peerId, size_t peerIdLength, uint32_t *outBits,
		unsigned char *outTempPublicKey, size_t *outTempPublicKeyLength,
		uint16_t *keyId) = 0;
	virtual COSRet generateKeyWithECC(void *handle, void *context, uint16_t appId,
					  uint16_t containerId, uint32_t agreementId,
					  uint32_t bits, const unsigned char *publicKey,
					  size_t publicKeyLength, uint32_t tempBits,
					  const unsigned char *tempPublicKey,
					  size_t tempPublicKeyLength, const unsigned char *id,
					  size_t idLength, uint16_t *keyId) = 0;
	/* Two output buffers are passed, key and output, but only output has a length pointer; bits is
	   also returned through a pointer. */
	virtual COSRet exportPublicKey(void *handle, void *context, uint16_t appId,
				       uint16_t containerId, unsigned char signFlag,
				       unsigned char *key, uint32_t *bits, unsigned char *output,
				       size_t *outputLength) = 0;
	/* importSessionKey, importSymmKey and setSymmKey each return the 16-bit keyId under which
	   later cipher and MAC calls address the key. */
	virtual COSRet importSessionKey(void *handle, void *context, uint16_t appId,
					uint16_t containerId, uint32_t algorithm,
					unsigned char type, uint32_t bits,
					const unsigned char *wrapped, size_t length,
					uint16_t *keyId) = 0;
	virtual COSRet importSymmKey(void *handle, void *context, uint16_t appId,
				     uint16_t containerId, uint32_t algorithm,
				     const unsigned char *key, size_t length,
				     uint16_t *keyId) = 0;
	virtual COSRet setSymmKey(void *handle, void *context, uint16_t appId,
				  uint16_t containerId, uint32_t algorithm,
				  const unsigned char *key, size_t length, uint16_t *keyId) = 0;
	/* Only the Init call carries the algorithm, IV, padding and feedback bits. encrypt,
	   encryptUpdate and encryptFinal name the same appId, containerId and keyId triple with data
	   alone. */
	virtual COSRet encryptInit(void *handle, void *context, uint16_t appId,
				   uint16_t containerId, uint16_t keyId, uint32_t algorithm,
				   const unsigned char *iv, size_t ivLength, uint32_t padding,
				   uint32_t feedBits) = 0;
	virtual COSRet encrypt(void *handle, void *context, uint16_t appId, uint16_t containerId,
			       uint16_t keyId, const unsigned char *input, size_t inputLength,
			       unsigned char *output, size_t *outputLength) = 0;
	virtual COSRet encryptUpdate(void *handle, void *context, uint16_t appId,
				     uint16_t containerId, uint16_t keyId,
				     const unsigned char *input, size_t inputLength,
				     unsigned char *output, size_t *outputLength) = 0;
	/* encryptFinal accepts an input range as well as an output buffer, as do decryptFinal,
	   digestFinal and macFinal. */
	virtual COSRet encryptFinal(void *handle, void *context, uint16_t appId,
				    uint16_t containerId, uint16_t keyId,
				    const unsigned char *input, size_t inputLength,
				    unsigned char *output, size_t *outputLength) = 0;
	virtual COSRet decryptInit(void *handle, void *context, uint16_t appId,
				   uint16_t containerId, uint16_t keyId, uint32_t algorithm,
				   const unsigned char *iv, size_t ivLength, uint32_t padding,
				   uint32_t feedBits) = 0;
	virtual COSRet decrypt(void *handle, void *context, uint16_t appId, uint16_t containerId,
			       uint16_t keyId, const unsigned char *input, size_t inputLength,
			       unsigned char *output, size_t *outputLength) = 0;
	virtual COSRet decryptUpdate(void *handle, void *context, uint16_t appId,
				     uint16_t containerId, uint16_t keyId,
				     const unsigned char *input, size_t inputLength,
				     unsigned char *output, size_t *outputLength) = 0;
	virtual COSRet decryptFinal(void *handle, void *context, uint16_t appId,
				    uint16_t containerId, uint16_t keyId,
				    const unsigned char *input, size_t inputLength,
				    unsigned char *output, size_t *outputLength) = 0;
	/* digestInit can take a public key and an id range alongside the algorithm and bits. */
	virtual COSRet digestInit(void *handle, void *context, uint32_t algorithm, uint32_t bits,
				  const unsigned char *publicKey, size_t publicKeyLength,
				  const unsigned char *id, size_t idLength) = 0;
	virtual COSRet digest(void *handle, void *context, uint32_t algorithm,
			      const unsigned char *input, size_t inputLength,
			      unsigned char *output, size_t *outputLength) = 0;
	/* digestUpdate takes no algorithm and no key or session id, so the call itself names no
	   digest; it returns only a COSRet. */
	virtual COSRet digestUpdate(void *handle, void *context, const unsigned char *input,
				    size_t inputLength) = 0;
	virtual COSRet digestFinal(void *handle, void *context, uint32_t algorithm,
				   const unsigned char *input, size_t inputLength,
				   unsigned char *output, size_t *outputLength) = 0;
	/* macInit mirrors encryptInit's parameters. macUpdate, unlike encryptUpdate, has no output
	   buffer, so only mac and macFinal return bytes. */
	virtual COSRet macInit(void *handle, void *context, uint16_t appId, uint16_t containerId,
			       uint16_t keyId, uint32_t algorithm, const unsigned char *iv,
			       size_t ivLength, uint32_t padding, uint32_t feedBits) = 0;
	virtual COSRet mac(void *handle, void *context, uint16_t appId, uint16_t containerId,
			   uint16_t keyId, const unsigned char *input, size_t inputLength,
			   unsigned char *output, size_t *outputLength) = 0;
	virtual COSRet macUpdate(void *handle, void *context, uint16_t appId, uint16_t containerId,
				 uint16_t keyId, const unsigned char *input,
				 size_t inputLength) = 0;
	virtual COSRet macFinal(void *handle, void *context, uint16_t appId, uint16_t containerId,
				uint16_t keyId, const unsigned char *input, size_t inputLength,
				unsigned char *output, size_t *outputLength) = 0;
	/* Removes the key named by the appId, containerId and keyId triple. */
	virtual COSRet destroySessionKey(void *handle, void *context, uint16_t appId,
					 uint16_t containerId, uint16_t keyId) = 0;
	/* bits is uint16_t here and in genRSAKeyPair, not 32-bit. For a 2048-bit key the blob uses all
	   256 bytes of modulus and privateExponent and 128 bytes of each CRT field. */
	virtual COSRet genExtRSAKey(void *handle, void *context, uint16_t bits,
				    _COSAPI_SKF_RSAPRIVATEKEYBLOB *key) = 0;
	virtual COSRet genRSAKeyPair(void *handle, void *context, uint16_t appId,
				     uint16_t containerId, uint16_t bits,
				     unsigned char *publicKey, size_t *length) = 0;
	/* Unlike most operations, both range lengths here are uint32_t rather than size_t. */
	virtual COSRet importRSAKeyPair(void *handle, void *context, uint16_t appId,
					uint16_t containerId, uint32_t algorithm,
					const unsigned char *wrappedKey, uint32_t wrappedLength,
					uint32_t bits, const unsigned char *encryptedPair,
					uint32_t encryptedLength) = 0;
	virtual COSRet RSASignData(void *handle, void *context, uint16_t appId,
				   uint16_t containerId, unsigned char mode, uint32_t hashAlg,
				   const unsigned char *data, size_t length,
				   unsigned char *signature, size_t *signatureLength) = 0;
	/* RSAVerify takes a modulus range but no exponent argument, plus mode, hashAlg and bits. */
	virtual COSRet RSAVerify(void *handle, void *context, unsigned char mode, uint32_t hashAlg,
				 uint32_t bits, const unsigned char *modulus, size_t modulusLength,
				 const unsigned char *data, size_t length,
				 const unsigned char *signature, size_t signatureLength) = 0;
	/* As with ECC, the plain call returns a new keyId, while RSAExportSessionKeyEx takes an
	   existing keyId as input. */
	virtual COSRet RSAExportSessionKey(void *handle, void *context, uint16_t appId,
					   uint16_t containerId, uint32_t algorithm, uint32_t bits,
					   const unsigned char *publicKey, size_t publicKeyLength,
					   unsigned char *cipher, size_t *cipherLength,
					   uint16_t *keyId) = 0;
	virtual COSRet RSAExportSessionKeyEx(void *handle, void *context, uint16_t appId,
					     uint16_t containerId, uint16_t keyId, uint32_t bits,
					     const unsigned char *publicKey,
					     size_t publicKeyLength, unsigned char *cipher,
					     size_t *cipherLength) = 0;
	/* The public operation receives the modulus as bytes; the private one takes the whole
	   private-key blob by non-const pointer. */
	virtual COSRet extRSAPubKeyOperation(void *handle, void *context, uint32_t bits,
					     const unsigned char *modulus, size_t modulusLength,
					     const unsigned char *input, size_t inputLength,
					     unsigned char *output, size_t *outputLength) = 0;
	virtual COSRet extRSAPriKeyOperation(void *handle, void *context,
					     _COSAPI_SKF_RSAPRIVATEKEYBLOB *key,
					     const unsigned char *input, size_t inputLength,
					     unsigned char *output, size_t *outputLength) = 0;
	/* sendCommand takes a caller-built request range and returns reply bytes through a buffer and
	   a length pointer. */
	virtual COSRet sendCommand(void *handle, void *context, const unsigned char *request,
				   size_t length, unsigned char *reply, size_t *replyLength) = 0;
};

#endif
