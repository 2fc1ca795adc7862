/* The TF card's key and certificate store as the card keeps it: three key
 * slots with key pairs made on the card (OpenSSL), a main key and work
 * keys, work-key encryption, and a certificate store with its free space.
 * Chunked commands run as sessions opened by their header command.
 *
 * Concrete choices of this model: key pairs are RSA (tag 01, the modulus as
 * public part) or P-256 (tag 02, X then Y); the work key arrives encrypted
 * under the main key with AES-128-ECB; work-key encryption and decryption
 * are AES-128-CTR from a zero counter, running on across the chunks of one
 * exchange. Both import algorithm codes use AES. */
#ifndef TESTS_SIM_TFCARD_TFCARDKEYSTORE_H
#define TESTS_SIM_TFCARD_TFCARDKEYSTORE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "sim/tfcard/TFCardSimCodec.h"

namespace cosapi {
namespace sim {

class TFCardKeyStore
{
public:
	static constexpr uint32_t kCapacity = 0x018000;
	static constexpr size_t kKeyIdLength = 13;
	/* The identity the card reports; bytes 9..12 are digit values. */
	static const TFBytes kWhoAmI;
	static const TFBytes kFlashId;

	TFCardKeyStore();
	~TFCardKeyStore();
	TFCardKeyStore(const TFCardKeyStore &) = delete;
	TFCardKeyStore &operator=(const TFCardKeyStore &) = delete;

	bool handles(uint8_t ins) const;
	TFBytes answer(const TFApdu &apdu);

	/* What the card holds. */
	bool slotLoaded(uint8_t slot) const;
	/* Tag byte then public part, as the card exports it; empty if none. */
	TFBytes publicKey(uint8_t slot) const;
	TFBytes keyId(uint8_t slot) const;
	bool certificate(uint32_t id, TFBytes &out) const;
	uint32_t freeSpace() const;
	bool mainKeyLoaded() const { return mainLoaded_; }
	size_t workKeyCount() const { return workKeys_.size(); }

private:
	struct Slot {
		bool loaded = false;
		uint8_t algorithm = 0; /* 1 RSA, 2 curve */
		TFBytes keyId;
		TFBytes publicKey; /* with its tag */
	};
	struct CipherSession;
	struct CertWrite {
		bool open = false;
		uint32_t id = 0;
		size_t announced = 0;
		TFBytes data;
	};
	struct CertRead {
		bool open = false;
		TFBytes data;
		size_t offset = 0;
	};

	TFBytes genKeyPair(const TFApdu &apdu);
	TFBytes cipher(const TFApdu &apdu);
	TFBytes writeCert(const TFApdu &apdu);
	TFBytes readCert(const TFApdu &apdu);
	TFBytes deleteCert(const TFApdu &apdu);
	TFBytes destroy(const TFApdu &apdu);
	TFBytes importWorkKey(const TFApdu &apdu);
	static bool slotOf(uint8_t p1, size_t &index);

	std::array<Slot, 3> slots_;
	bool mainLoaded_ = false;
	TFBytes mainKeyId_;
	TFBytes mainKey_;
	std::map<TFBytes, TFBytes> workKeys_;
	std::unique_ptr<CipherSession> cipher_;
	CertWrite write_;
	CertRead read_;
	std::map<uint32_t, TFBytes> certs_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
