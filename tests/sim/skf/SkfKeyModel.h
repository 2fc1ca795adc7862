/* The state and the cryptography of a simulated SKF smart key, apart from any
 * wire format: device authentication, challenges, applications with their
 * PINs and retry counters, files, containers with SM2 and RSA signing keys
 * and the encryption key pairs imported in envelopes, session keys with SM4
 * cipher and MAC streams (imported, agreed with a peer, or wrapped for one),
 * and digests. Every check the key
 * makes (the PIN proof, the secure-messaging MAC, the device-authentication
 * cryptogram) is computed here with OpenSSL, independently of the host code.
 * Each operation answers with the status word the key would send and, where
 * it has one, the reply data. Thread-safe: one lock around every call. */
#ifndef TESTS_SIM_SKF_SKFKEYMODEL_H
#define TESTS_SIM_SKF_SKFKEYMODEL_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/skf/SkfSm2.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace cosapi {
namespace sim {

class SkfKeyModel
{
public:
	using Bytes = std::vector<uint8_t>;

	/* Status words of the key. */
	enum : uint16_t {
		SW_OK = 0x9000,
		SW_WRONG_LENGTH = 0x6700,
		SW_NEED_AUTH = 0x6982,
		SW_PIN_LOCKED = 0x6983,
		SW_NO_CHALLENGE = 0x6984,
		SW_CONDITIONS = 0x6985,
		SW_MAC_INVALID = 0x6988,
		SW_WRONG_DATA = 0x6A80,
		SW_NOT_SUPPORTED = 0x6A81,
		SW_FILE_NOT_FOUND = 0x6A82,
		SW_STORAGE_FULL = 0x6A84,
		SW_WRONG_P1P2 = 0x6A86,
		SW_NOT_FOUND = 0x6A88,
		SW_EXISTS = 0x6A89,
		SW_BAD_INS = 0x6D00,
	};

	struct Reply {
		uint16_t sw = SW_OK;
		Bytes data;
	};

	/* Access rights of files and application creation. */
	enum : uint32_t { RIGHT_NEVER = 0x00, RIGHT_ADMIN = 0x01, RIGHT_USER = 0x10, RIGHT_ANYONE = 0xFF };

	struct Settings {
		Bytes devAuthKey = Bytes(16, 0x11);
		Bytes clearCosGuard = Bytes(32, 0x5A);
		Bytes serial = Bytes{ 'S', 'K', 'F', 'S', 'I', 'M', '0', '1' };
		std::string firmwareText = "SKFSIM 1.2";
		uint16_t firmwareVersion = 0x0102;
		uint32_t totalSpace = 256 * 1024;
		size_t maxApplications = 4;
		size_t maxContainers = 8;
		/* Largest reply data the key sends in one answer. */
		size_t maxReply = 4096 + 1024;
	};

	SkfKeyModel();
	explicit SkfKeyModel(const Settings &settings);
	~SkfKeyModel();

	SkfKeyModel(const SkfKeyModel &) = delete;
	SkfKeyModel &operator=(const SkfKeyModel &) = delete;

	/* Device. */
	Reply challenge(size_t length);
	Reply setLabel(const Bytes &label);
	Reply devInfo();
	/* algCode: 0 SM4, 1 SSF33, 2 SM1. The cryptogram is SM4-ECB under the
	 * device-authentication key of the last challenge padded with zeros
	 * to 16 bytes. */
	Reply devAuth(uint8_t algCode, const Bytes &cryptogram);
	Reply changeDevAuthKeyPlain(const Bytes &key);
	/* A secured command (CLA 0x84): header and body with the MAC at its end. */
	Reply changeDevAuthKey(const Bytes &header, const Bytes &body);
	Reply clearCos(const Bytes &guard);

	/* PINs (type 0 administrator, 1 user). */
	Reply verifyPin(uint16_t appId, uint8_t type, const Bytes &proof);
	Reply changePin(uint16_t appId, uint8_t type, const Bytes &header, const Bytes &body);
	Reply unlockPin(uint16_t appId, const Bytes &header, const Bytes &body);
	Reply pinInfo(uint16_t appId, uint8_t type);
	Reply clearSecureState(uint16_t appId);

	/* Applications and files; the creation record is the 80-byte body. */
	Reply createApplication(const Bytes &record);
	Reply enumApplications();
	Reply deleteApplication(const Bytes &name);
	Reply openApplication(const Bytes &name);
	Reply closeApplication(uint16_t appId);
	Reply createFile(uint16_t appId, const Bytes &name, uint32_t size, uint32_t readRights,
			 uint32_t writeRights);
	Reply deleteFile(uint16_t appId, const Bytes &name);
	Reply enumFiles(uint16_t appId);
	Reply fileInfo(uint16_t appId, const Bytes &name);
	Reply readFile(uint16_t appId, const Bytes &name, uint32_t offset, uint32_t length);
	Reply writeFile(uint16_t appId, const Bytes &name, uint32_t offset, const Bytes &data);

	/* Containers and certificates. */
	Reply createContainer(uint16_t appId, const Bytes &name);
	Reply openContainer(uint16_t appId, const Bytes &name);
	Reply closeContainer(uint16_t appId, uint16_t containerId);
	Reply enumContainers(uint16_t appId);
	Reply deleteContainer(uint16_t appId, const Bytes &name);
	Reply containerInfo(uint16_t appId, const Bytes &name);
	Reply importCertificate(uint16_t appId, uint16_t containerId, uint8_t signFlag,
				const Bytes &cert);
	Reply exportCertificate(uint16_t appId, uint16_t containerId, uint8_t signFlag);

	/* SM2 (256 bits). Public keys are X then Y, signatures r then s. */
	Reply genEccKeyPair(uint16_t appId, uint16_t containerId, uint32_t bits);
	/* signType 1: SM3 with the signer id over the message; 2: data is the digest. */
	Reply eccSign(uint16_t appId, uint16_t containerId, uint8_t signType, const Bytes &id,
		      const Bytes &data);
	Reply eccVerify(uint32_t bits, const Bytes &publicKey, const Bytes &digest,
			const Bytes &signature);
	Reply extEccSign(uint32_t bits, const Bytes &privateKey, const Bytes &digest);
	/* signFlag non-zero: the signing key; zero: the encryption key. */
	Reply exportPublicKey(uint16_t appId, uint16_t containerId, uint8_t signFlag);
	/* The container's encryption key pair, enveloped as GM/T 0016 has it: a
	 * symmetric key (SM4, ECB) wrapped under the container's SM2 signing key
	 * (cipher C1 || C3 || C2), the public key, and the private scalar
	 * encrypted under the symmetric key (32 bytes, or 64 with leading
	 * zeros). */
	Reply importEccKeyPair(uint16_t appId, uint16_t containerId, uint32_t symmAlg,
			       const Bytes &wrappedKey, const Bytes &publicKey,
			       const Bytes &encryptedPrivateKey);

	/* Key agreement of GM/T 0003.3 with the container's encryption key pair
	 * (its signing pair when it has none); the agreed key (SM4 only) becomes
	 * a session key. Initiator: agreementData, then agreedKey; responder:
	 * agreementDataAndKey. Replies as the SKF commands carry them. */
	Reply agreementData(uint16_t appId, uint16_t containerId, uint32_t alg, const Bytes &id);
	Reply agreementDataAndKey(uint16_t appId, uint16_t containerId, uint32_t alg,
				  const Bytes &sponsorKey, const Bytes &sponsorTemporaryKey,
				  const Bytes &id, const Bytes &sponsorId);
	Reply agreedKey(uint16_t appId, uint16_t containerId, uint32_t agreementId,
			const Bytes &responderKey, const Bytes &responderTemporaryKey,
			const Bytes &responderId);

	/* Session keys (SM4 only) and their streams. */
	Reply importSymmKey(uint16_t appId, uint16_t containerId, uint32_t alg, const Bytes &key);
	/* Session key wrapped under the container's encryption key (its signing
	 * key when it has none): RSA PKCS#1 v1.5, or an SM2 cipher C1 || C3 ||
	 * C2 when the container's key is SM2. */
	Reply importWrappedSessionKey(uint16_t appId, uint16_t containerId, uint32_t alg,
				      const Bytes &wrapped);
	/* A session key wrapped for a peer: under an SM2 public key (the cipher
	 * reply: bit length, C1, C3, C2 length, C2), or under an RSA public key
	 * (PKCS#1 v1.5); the RSA form without a key id makes a new key for alg
	 * and answers its id ahead of the wrapped key. */
	Reply exportSessionKeyEcc(uint16_t appId, uint16_t containerId, uint16_t keyId,
				  uint32_t bits, const Bytes &publicKey);
	Reply exportSessionKeyRsa(uint16_t appId, uint16_t containerId,
				  std::optional<uint16_t> keyId, uint32_t alg, uint32_t bits,
				  const Bytes &publicKey);
	Reply cipherInit(bool encrypt, uint16_t appId, uint16_t containerId, uint16_t keyId,
			 const Bytes &iv, bool padding);
	/* stage: 0 one shot, 1 update, 2 final. */
	Reply cipherData(bool encrypt, int stage, uint16_t appId, uint16_t containerId,
			 uint16_t keyId, const Bytes &input);
	Reply macInit(uint16_t appId, uint16_t containerId, uint16_t keyId, const Bytes &iv);
	Reply macData(int stage, uint16_t appId, uint16_t containerId, uint16_t keyId,
		      const Bytes &input);
	Reply destroySessionKey(uint16_t appId, uint16_t containerId, uint16_t keyId);

	/* Digests: code 1 SM3, 2 SHA-1, 3 SHA-256. With a public key and an id
	 * the SM3 stream starts with the SM2 Z value. */
	Reply digestInit(uint8_t code, const Bytes &publicKey, const Bytes &id);
	Reply digestData(int stage, const Bytes &input);

	/* RSA. Public keys travel as modulus then a 4-byte exponent. */
	Reply genRsaKeyPair(uint16_t appId, uint16_t containerId, uint32_t bits);
	/* The data is a digest; hashCode as in the digest codes. PKCS#1 v1.5. */
	Reply rsaSign(uint16_t appId, uint16_t containerId, uint8_t hashCode, const Bytes &digest);
	Reply rsaVerify(uint8_t hashCode, uint32_t bits, const Bytes &publicKey, const Bytes &digest,
			const Bytes &signature);
	/* The key-pair wire form: n, e (4), d, p, q, dp, dq, qinv. */
	Reply genExtRsaKey(uint32_t bits);
	/* The container's encryption key pair: a symmetric key (SM4, ECB)
	 * wrapped under the container's RSA signing key (PKCS#1 v1.5), and the
	 * key-pair wire form of bits encrypted under it, zero-padded to whole
	 * blocks. */
	Reply importRsaKeyPair(uint16_t appId, uint16_t containerId, uint32_t symmAlg,
			       const Bytes &wrappedKey, uint32_t bits, const Bytes &encryptedPair);
	Reply extRsaPublic(uint32_t bits, const Bytes &publicKey, const Bytes &input);
	Reply extRsaPrivate(uint32_t bits, const Bytes &keyPair, const Bytes &input);

	/* Test access. */
	const Settings &settings() const { return settings_; }
	std::optional<uint16_t> applicationId(const std::string &name) const;
	/* Remaining tries of a PIN, or nothing when the application is unknown. */
	std::optional<uint8_t> retries(uint16_t appId, uint8_t type) const;
	bool pinVerified(uint16_t appId, uint8_t type) const;
	bool deviceAuthenticated() const;
	/* The secure-messaging MACs and PIN proofs the key has checked, and how
	 * many of them were wrong. */
	size_t proofsChecked() const;
	size_t proofsRejected() const;
	Bytes label() const;
	std::optional<Bytes> fileContent(uint16_t appId, const std::string &name) const;

private:
	struct Pin {
		Bytes block; /* 16 bytes: the PIN and zeros */
		uint8_t maxRetries = 0;
		uint8_t remaining = 0;
		bool verified = false;
	};
	struct File {
		Bytes data;
		uint32_t readRights = 0;
		uint32_t writeRights = 0;
	};
	struct SessionKey {
		Bytes key;
		uint32_t alg = 0;
		/* Stream state. */
		int mode = 0; /* 0 none, 1 encrypt, 2 decrypt, 3 MAC */
		Bytes iv;
		bool padding = false;
		Bytes pending;
	};
	struct Container {
		uint16_t id = 0;
		Bytes name;
		/* Signing key pair. */
		std::shared_ptr<EVP_PKEY> sm2;
		std::shared_ptr<EVP_PKEY> rsa;
		uint32_t rsaBits = 0;
		/* Encryption key pair (imported). */
		std::shared_ptr<EVP_PKEY> sm2Enc;
		std::shared_ptr<EVP_PKEY> rsaEnc;
		uint32_t rsaEncBits = 0;
		Bytes certs[2];
	};
	struct Application {
		uint16_t id = 0;
		Bytes name;
		Pin pins[2];
		uint32_t createRights = 0;
		bool open = false;
		std::map<Bytes, File> files;
		std::map<uint16_t, Container> containers;
		std::map<uint16_t, SessionKey> sessionKeys;
	};

	Application *findApp(uint16_t appId);
	const Application *findApp(uint16_t appId) const;
	Container *findContainer(uint16_t appId, uint16_t containerId);
	SessionKey *findKey(uint16_t appId, uint16_t containerId, uint16_t keyId);
	bool hasRight(const Application &app, uint32_t right) const;
	/* The application's file when the caller holds the right its `rights`
	 * member names (none: any caller); else nullptr and the refusal. */
	File *findFile(uint16_t appId, const Bytes &name, uint32_t File::*rights, Reply &refusal);
	/* The container when its application's user is logged in; else
	 * nullptr and the refusal. */
	Container *userContainer(uint16_t appId, uint16_t containerId, Reply &refusal);
	static std::map<uint16_t, Container>::iterator containerNamed(Application &app,
								      const Bytes &name);
	/* Takes the pending challenge (one use). */
	std::optional<Bytes> takeChallenge();
	/* Checks the MAC at the end of a secured body under key; strips it. */
	bool checkMac(const Bytes &header, const Bytes &body, const Bytes &key, Bytes &plainBody);
	Reply wrongPin(Pin &pin);
	/* A new session key of the application; its id. */
	uint16_t addSessionKey(uint16_t appId, uint32_t alg, const Bytes &key);
	/* The symmetric key of an envelope: unwrapped with the container's
	 * signing key, SM4 only. */
	std::optional<Bytes> envelopeKey(const Container &c, uint32_t symmAlg, const Bytes &wrapped);
	/* The SM2 pair the container agrees keys with; else nullptr and the refusal. */
	const EVP_PKEY *agreementPair(uint16_t appId, uint16_t containerId, Reply &refusal);
	/* The key own agrees with a peer, kept as a new session key of the
	 * application (own's private keys are wiped); its id. */
	std::optional<uint16_t> agreedSessionKey(uint16_t appId, uint32_t alg, SkfSm2::Party &own,
						 const Bytes &peerKey, const Bytes &peerTemporaryKey,
						 const Bytes &zInitiator, const Bytes &zResponder);
	Reply pinChange(Pin &authorising, Pin &target, const Bytes &header, const Bytes &body);

	mutable std::mutex mutex_;
	Settings settings_;
	Bytes label_;
	std::optional<Bytes> challenge_;
	bool deviceAuthenticated_ = false;
	std::map<uint16_t, Application> apps_;
	uint16_t nextAppId_ = 1;
	uint16_t nextContainerId_ = 1;
	uint16_t nextKeyId_ = 1;
	/* Key agreements waiting for the responder's keys. */
	struct Agreement {
		uint16_t appId = 0;
		uint16_t containerId = 0;
		uint32_t alg = 0;
		Bytes id;
		SkfSm2::KeyPair temporary;
	};
	std::map<uint32_t, Agreement> agreements_;
	uint32_t nextAgreementId_ = 0x2A;
	/* Digest stream. */
	int digestCode_ = 0;
	Bytes digestBuffer_;
	size_t proofsChecked_ = 0;
	size_t proofsRejected_ = 0;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
