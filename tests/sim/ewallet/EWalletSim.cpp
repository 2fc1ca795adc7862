/*
 * Simulates the e-wallet device behind its HidKeySim. answer sorts each report into the enciphered
 * channel, the plain-channel set-up APDUs handled by onApdu, or a plain raw command, and refuses
 * reports on any other channel byte. The 7A instruction RSA-unwraps a key block with the wallet
 * key, stores the AES key and opens the channel on a byte derived from the install reply.
 * Enciphered requests are then opened with that key and their replies sealed with it. All mutable
 * state sits under mutex_, which answer and the setters and getters take.
 */
#include "sim/ewallet/EWalletSim.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <stdexcept>

namespace cosapi {
namespace sim {

namespace {

using Bytes = EWalletSim::Bytes;

struct PkeyFree {
	void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

Pkey generate(int bits)
{
	// Throws instead of returning a null key, so the constructor fails outright.
	Pkey key(EVP_RSA_gen(static_cast<unsigned>(bits)));
	if (!key)
		throw std::runtime_error("RSA key generation failed");
	return key;
}

Bytes modulusOf(EVP_PKEY *key)
{
	BIGNUM *n = nullptr;
	if (!EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n))
		throw std::runtime_error("no modulus");
	// Left-padded with zeros to the key's size, for example 128 bytes for a 1024-bit key, even
	// when the top byte of n is zero.
	Bytes out(static_cast<size_t>(EVP_PKEY_get_size(key)));
	BN_bn2binpad(n, out.data(), static_cast<int>(out.size()));
	BN_free(n);
	return out;
}

Bytes sign(EVP_PKEY *key, const Bytes &message)
{
	EVP_MD_CTX *md = EVP_MD_CTX_new();
	size_t length = 0;
	Bytes sig;
	// Two passes: the first only asks for the signature length, and the second fills the signature
	// in. It uses SHA-256 with the key's default RSA padding, and any failure gives an empty
	// result.
	if (EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, key) == 1 &&
	    EVP_DigestSign(md, nullptr, &length, message.data(), message.size()) == 1) {
		sig.resize(length);
		if (EVP_DigestSign(md, sig.data(), &length, message.data(), message.size()) != 1)
			sig.clear();
		sig.resize(length);
	}
	EVP_MD_CTX_free(md);
	return sig;
}

Bytes rawDecrypt(EVP_PKEY *key, const Bytes &in)
{
	EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key, nullptr);
	Bytes out(in.size());
	size_t length = out.size();
	// No padding is removed, so the result is the whole recovered block, which the 7A handler
	// parses itself. Failure gives an empty vector.
	if (EVP_PKEY_decrypt_init(ctx) != 1 ||
	    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) != 1 ||
	    EVP_PKEY_decrypt(ctx, out.data(), &length, in.data(), in.size()) != 1)
		out.clear();
	else
		out.resize(length);
	EVP_PKEY_CTX_free(ctx);
	return out;
}

/* AES-256-CBC, zero IV, no padding; key cut or zero-filled to 32 bytes. */
Bytes aes(const Bytes &key, const Bytes &in, bool encrypt)
{
	unsigned char k[32] = {};
	std::copy_n(key.begin(), std::min<size_t>(key.size(), 32), k);
	const unsigned char iv[16] = {};
	EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
	// Room for one extra block, though with padding off Final adds nothing. Input that is not a
	// multiple of 16 fails and returns empty.
	Bytes out(in.size() + 16);
	int n = 0, m = 0;
	bool ok = EVP_CipherInit_ex(c, EVP_aes_256_cbc(), nullptr, k, iv, encrypt ? 1 : 0) == 1 &&
		  EVP_CIPHER_CTX_set_padding(c, 0) == 1 &&
		  EVP_CipherUpdate(c, out.data(), &n, in.data(), static_cast<int>(in.size())) == 1 &&
		  EVP_CipherFinal_ex(c, out.data() + n, &m) == 1;
	EVP_CIPHER_CTX_free(c);
	if (!ok)
		return {};
	out.resize(static_cast<size_t>(n + m));
	return out;
}

Bytes seal(const Bytes &key, const Bytes &plain)
{
	Bytes body{ static_cast<uint8_t>(plain.size() >> 8), static_cast<uint8_t>(plain.size()) };
	body.insert(body.end(), plain.begin(), plain.end());
	// Pads the length-prefixed body to a multiple of 16 with k bytes of value k. For example, 5
	// plain bytes make a 7-byte body, so k = 9 and the total is 16 bytes. An already aligned body
	// gets no padding (k = 0).
	const size_t k = (16 - body.size() % 16) % 16;
	body.insert(body.end(), k, static_cast<uint8_t>(k));
	return aes(key, body, true);
}

/* False on a malformed body. */
bool open(const Bytes &key, const Bytes &cipher, Bytes &plain)
{
	if (cipher.empty() || cipher.size() % 16)
		return false;
	const Bytes body = aes(key, cipher, false);
	if (body.size() < 2)
		return false;
	// The BE16 prefix gives the plain length; the trailing padding bytes are ignored, not checked.
	const size_t m = (size_t(body[0]) << 8) | body[1];
	if (body.size() < m + 2)
		return false;
	plain.assign(body.begin() + 2, body.begin() + 2 + static_cast<long>(m));
	return true;
}

Bytes withStatus(Bytes data, uint16_t sw)
{
	data.push_back(static_cast<uint8_t>(sw >> 8));
	data.push_back(static_cast<uint8_t>(sw));
	return data;
}

HidKeySim::Layout layout()
{
	HidKeySim::Layout l;
	// Starts on D0, matching the initial value of plainChannel_.
	l.commandByte = 0xD0;
	l.anyCommandByte = true;
	return l;
}

} /* namespace */

struct EWalletSim::Keys {
	Pkey maker;
	Pkey wallet;
};

EWalletSim::EWalletSim(int walletBits) : hid_(layout()), keys_(std::make_unique<Keys>())
{
	// The maker key is always 1024 bits, so its modulus is 128 bytes; the wallet size comes from
	// the caller.
	keys_->maker = generate(1024);
	keys_->wallet = generate(walletBits);
	// Echo by default: a raw command's reply is its own bytes.
	rawHandler_ = [](const Bytes &request) { return request; };
	hid_.setChannelAnswerHandler(
		[this](uint8_t commandByte, const Bytes &request) { return answer(commandByte, request); });
}

EWalletSim::~EWalletSim()
{
	hid_.setChannelAnswerHandler(nullptr);
}

// These take no lock; keys_ is filled only in the constructor.
Bytes EWalletSim::makerModulus() const { return modulusOf(keys_->maker.get()); }
Bytes EWalletSim::walletModulus() const { return modulusOf(keys_->wallet.get()); }

void EWalletSim::setPlainChannel(uint8_t channel)
{
	std::lock_guard<std::mutex> lock(mutex_);
	plainChannel_ = channel;
}

void EWalletSim::setInstallReplyByte(uint8_t byte)
{
	std::lock_guard<std::mutex> lock(mutex_);
	installReplyByte_ = byte;
}

void EWalletSim::installWithoutReplyData()
{
	std::lock_guard<std::mutex> lock(mutex_);
	installWithoutData_ = true;
}

void EWalletSim::corruptSignature(bool on)
{
	std::lock_guard<std::mutex> lock(mutex_);
	corruptSignature_ = on;
}

void EWalletSim::failInstruction(uint8_t ins, uint16_t statusWord)
{
	std::lock_guard<std::mutex> lock(mutex_);
	failIns_ = ins;
	failStatus_ = statusWord;
}

void EWalletSim::setRawHandler(std::function<Bytes(const Bytes &)> handler)
{
	std::lock_guard<std::mutex> lock(mutex_);
	rawHandler_ = std::move(handler);
}

bool EWalletSim::channelOpen() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return open_;
}

Bytes EWalletSim::channelKey() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return key_;
}

uint8_t EWalletSim::channelByte() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return channel_;
}

std::vector<EWalletSim::Command> EWalletSim::commands() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return commands_;
}

std::vector<uint8_t> EWalletSim::apduInstructions() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return instructions_;
}

Bytes EWalletSim::lastKeyBlock() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return keyBlock_;
}

HidKeySim::Answer EWalletSim::answer(uint8_t commandByte, const Bytes &request)
{
	std::lock_guard<std::mutex> lock(mutex_);
	HidKeySim::Answer a;
	Bytes plain;
	/* A channel byte equal to the plain one: a body that does not open
	 * is a plain command. */
	const bool enciphered = open_ && commandByte == channel_ &&
				(open(key_, request, plain) || commandByte != plainChannel_);
	if (enciphered) {
		// plain is empty here when the first open failed; it is also empty when the body opened to
		// zero bytes, and then it reopens the same way.
		if (plain.empty() && !open(key_, request, plain)) {
			a.payload = Bytes{};
			a.commandByte = 0xBF;
			return a;
		}
		commands_.push_back({ plain, true, commandByte });
		// The raw handler sees the deciphered command, and its reply is sealed with the same key
		// and sent on the channel byte.
		a.payload = seal(key_, rawHandler_(plain));
		a.commandByte = channel_;
		return a;
	}
	if (commandByte != plainChannel_) {
		/* Wrong channel: the refusal report, no data. */
		a.payload = Bytes{};
		a.commandByte = 0xBF;
		return a;
	}
	// Only CLA 80 with one of the four set-up instructions goes to onApdu; those APDUs are logged
	// in apduInstructions, not in commands.
	if (request.size() >= 4 && request[0] == 0x80 &&
	    (request[1] == 0x4A || request[1] == 0x4E || request[1] == 0x7A || request[1] == 0x7B))
		return onApdu(request);
	commands_.push_back({ request, false, commandByte });
	a.payload = rawHandler_(request);
	a.commandByte = plainChannel_;
	return a;
}

// Runs with mutex_ already held by answer.
HidKeySim::Answer EWalletSim::onApdu(const Bytes &apdu)
{
	HidKeySim::Answer a;
	a.commandByte = plainChannel_;
	const uint8_t ins = apdu[1];
	instructions_.push_back(ins);
	// A failStatus_ of 9000, its initial value, disables the override; the instruction is logged
	// either way.
	if (failIns_ == ins && failStatus_ != 0x9000) {
		a.payload = withStatus({}, failStatus_);
		return a;
	}
	switch (ins) {
	case 0x4A:
		a.payload = withStatus(modulusOf(keys_->wallet.get()), 0x9000);
		break;
	case 0x4E: {
		Bytes signed_ = modulusOf(keys_->wallet.get());
		if (corruptSignature_)
			signed_[0] ^= 0x01;
		a.payload = withStatus(sign(keys_->maker.get(), signed_), 0x9000);
		break;
	}
	case 0x7A: {
		/* Short APDU case 3: header, Lc, data. */
		if (apdu.size() < 5 || apdu.size() != 5u + apdu[4]) {
			a.payload = withStatus({}, 0x6700);
			break;
		}
		const Bytes cipher(apdu.begin() + 5, apdu.end());
		keyBlock_ = rawDecrypt(keys_->wallet.get(), cipher);
		// The unwrapped block must read 00, then a non-zero key length L, then at least L key
		// bytes; extra bytes are ignored. keyBlock_ keeps the bytes even when the block is
		// rejected.
		if (keyBlock_.size() < 2 || keyBlock_[0] != 0 || keyBlock_[1] == 0 ||
		    keyBlock_.size() < 2u + keyBlock_[1]) {
			a.payload = withStatus({}, 0x6A80);
			break;
		}
		if (installWithoutData_) {
			// One-shot: the flag clears, and the channel state stays as it was.
			installWithoutData_ = false;
			a.payload = withStatus({}, 0x9000);
			break;
		}
		key_.assign(keyBlock_.begin() + 2, keyBlock_.begin() + 2 + keyBlock_[1]);
		open_ = true;
		// The uint8_t arithmetic wraps: the default install byte 00 gives channel C0, and 0x90
		// would give 0x50.
		channel_ = static_cast<uint8_t>(installReplyByte_ - 0x40);
		a.payload = withStatus({ installReplyByte_ }, 0x9000);
		break;
	}
	case 0x7B:
		// Only the flag drops; key_ and channel_ stay readable through the getters.
		open_ = false;
		a.payload = withStatus({}, 0x9000);
		break;
	}
	return a;
}

} /* namespace sim */
} /* namespace cosapi */
