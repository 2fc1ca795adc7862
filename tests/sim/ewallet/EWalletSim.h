/* Device side of a HID e-wallet, on the HID key report layer (HidKeySim):
 * its own RSA key pair signed by a maker key pair (both drawn at start), the
 * four channel set-up APDUs, the enciphered channel (AES-256-CBC, BE16
 * length prefix, k bytes of value k) and the plain channel byte it listens
 * on (a report on the other one gets the 0xBF refusal). Raw commands get
 * the reply the test sets, enciphered while the channel is open. Uses
 * OpenSSL directly, never the library's codec. */
#ifndef TESTS_SIM_EWALLET_EWALLETSIM_H
#define TESTS_SIM_EWALLET_EWALLETSIM_H

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/hidkey/HidKeySim.h"

namespace cosapi {
namespace sim {

class EWalletSim
{
public:
	using Bytes = std::vector<uint8_t>;
	/* A raw command as the e-wallet saw it. */
	struct Command {
		Bytes plain;
		bool enciphered;
		uint8_t channelByte;
	};

	/* walletBits: the e-wallet's RSA modulus size (1024 or 2048). */
	explicit EWalletSim(int walletBits = 1024);
	~EWalletSim();

	HidKeySim &hid() { return hid_; }

	/* The maker's modulus, 128 bytes, to install as the product value. */
	Bytes makerModulus() const;
	Bytes walletModulus() const;

	/* The plain channel byte it answers on (D0 at start). */
	void setPlainChannel(uint8_t channel);
	/* Byte 0 of the reply to the key installation. */
	void setInstallReplyByte(uint8_t byte);
	/* Accepts the next key installation with 90 00 and no data. */
	void installWithoutReplyData();
	/* Signs something other than the modulus. */
	void corruptSignature(bool on);
	/* Status word for one instruction, instead of 90 00. */
	void failInstruction(uint8_t ins, uint16_t statusWord);
	/* Reply to raw commands; echo by default. */
	void setRawHandler(std::function<Bytes(const Bytes &)> handler);

	bool channelOpen() const;
	Bytes channelKey() const;
	uint8_t channelByte() const;
	std::vector<Command> commands() const;
	std::vector<uint8_t> apduInstructions() const;
	/* The last unwrapped key block (the RSA-decrypted bytes). */
	Bytes lastKeyBlock() const;

private:
	HidKeySim::Answer answer(uint8_t commandByte, const Bytes &request);
	HidKeySim::Answer onApdu(const Bytes &apdu);

	struct Keys;
	HidKeySim hid_;
	std::unique_ptr<Keys> keys_;
	mutable std::mutex mutex_;
	uint8_t plainChannel_ = 0xD0;
	uint8_t installReplyByte_ = 0x00;
	bool installWithoutData_ = false;
	bool corruptSignature_ = false;
	uint8_t failIns_ = 0;
	uint16_t failStatus_ = 0x9000;
	std::function<Bytes(const Bytes &)> rawHandler_;
	bool open_ = false;
	Bytes key_;
	uint8_t channel_ = 0;
	std::vector<Command> commands_;
	std::vector<uint8_t> instructions_;
	Bytes keyBlock_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
