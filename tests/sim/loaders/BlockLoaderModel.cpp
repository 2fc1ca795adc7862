/*
 * Receives boot-loader commands for an encrypted image. The constructor derives the 24-byte block
 * key once. handle() logs each command under the mutex, answering either with a status queued by
 * failAt or through handleLocked. handleLocked decrypts a start block, 4096-byte middle blocks and
 * a short last block into image_, then checks a closing SHA-256 record against the joined image to
 * set finished_. handleWire adds the status word for transports that want raw reply bytes.
 */
#include "sim/loaders/BlockLoaderModel.h"

#include <algorithm>

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace cosapi {
namespace sim {

namespace {

/* 3DES EDE3 ECB through OpenSSL; padding on or off. */
bool des3(const std::vector<uint8_t> &key, const std::vector<uint8_t> &in, bool encrypt,
	  bool padding, std::vector<uint8_t> &out)
{
	EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
	if (!ctx)
		return false;
	// Sixteen extra bytes leave room for the padding block on encryption. On success the buffer is
	// trimmed to the bytes produced.
	out.assign(in.size() + 16, 0);
	int n = 0, tail = 0;
	bool ok = EVP_CipherInit_ex(ctx, EVP_des_ede3_ecb(), nullptr, key.data(), nullptr,
				    encrypt ? 1 : 0) == 1 &&
		  EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0) == 1 &&
		  EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())) == 1 &&
		  EVP_CipherFinal_ex(ctx, out.data() + n, &tail) == 1;
	EVP_CIPHER_CTX_free(ctx);
	if (ok)
		out.resize(static_cast<size_t>(n + tail));
	return ok;
}

} /* namespace */

BlockLoaderModel::BlockLoaderModel(const Bytes &keyInput, const Bytes &derivationKey)
{
	Bytes derived;
	// keyInput is decrypted without padding, and its first 8 bytes are appended. A 16-byte result
	// K1 K2 becomes the EDE3 key K1 K2 K1.
	des3(derivationKey, keyInput, false, false, derived);
	key_ = derived;
	key_.insert(key_.end(), derived.begin(), derived.begin() + 8);
}

void BlockLoaderModel::failAt(size_t index, uint16_t statusWord)
{
	std::lock_guard<std::mutex> lock(mutex_);
	faults_[index] = statusWord;
}

void BlockLoaderModel::setVersion(const Bytes &text)
{
	std::lock_guard<std::mutex> lock(mutex_);
	version_ = text;
}

BlockLoaderModel::Bytes BlockLoaderModel::handleWire(const Bytes &command)
{
	Answer a = handle(command);
	a.data.push_back(static_cast<uint8_t>(a.statusWord >> 8));
	a.data.push_back(static_cast<uint8_t>(a.statusWord));
	return a.data;
}

BlockLoaderModel::Answer BlockLoaderModel::handle(const Bytes &command)
{
	std::lock_guard<std::mutex> lock(mutex_);
	Command record;
	Answer a;
	// The index counts every logged command, faulted ones included, so each fault fires at most
	// once.
	const size_t index = commands_.size();
	auto fault = faults_.find(index);
	if (fault != faults_.end()) {
		a.statusWord = fault->second;
		if (command.size() >= 4) {
			record.ins = command[1];
			record.p1 = command[2];
			record.p2 = command[3];
		}
	} else {
		a = handleLocked(command, record);
	}
	record.statusWord = a.statusWord;
	commands_.push_back(record);
	return a;
}

BlockLoaderModel::Answer BlockLoaderModel::handleLocked(const Bytes &c, Command &record)
{
	Answer a;
	if (c.size() < 7 || c[0] != 0xE0 || c[4] != 0x00) {
		a.statusWord = 0x6D00;
		return a;
	}
	record.ins = c[1];
	record.p1 = c[2];
	record.p2 = c[3];
	// The length is little-endian: bytes 08 10 give 0x1008 = 4104.
	const size_t length = static_cast<size_t>(c[5]) | static_cast<size_t>(c[6]) << 8;
	record.dataLength = length;
	if (c[1] == 0x04) {
		a.data = version_;
		return a;
	}
	if (c[1] != 0x02) {
		a.statusWord = 0x6D00;
		return a;
	}
	if (c.size() != 7 + length) {
		a.statusWord = 0x6700;
		return a;
	}
	const Bytes data(c.begin() + 7, c.end());
	// The closing record is 32 bytes of SHA-256 over the joined image followed by 01. It is
	// checked whatever state the transfer is in.
	if (c[2] == 0x03) {
		if (c[3] != 0x01 || data.size() != 33 || data[32] != 0x01) {
			a.statusWord = 0x6A80;
			return a;
		}
		uint8_t digest[SHA256_DIGEST_LENGTH];
		SHA256(image_.data(), image_.size(), digest);
		if (!std::equal(digest, digest + sizeof(digest), data.begin())) {
			a.statusWord = 0x6A80;
			return a;
		}
		finished_ = true;
		return a;
	}
	// P1 00 may start or restart at any time. P1 01 and 02 need a started transfer that the last
	// block has not closed yet.
	if (c[3] != 0x00 || c[2] > 0x02 || (c[2] != 0x00 && (!receiving_ || closed_))) {
		a.statusWord = 0x6985;
		return a;
	}
	Bytes plain;
	if (!des3(key_, data, false, true, plain)) {
		a.statusWord = 0x6A80;
		return a;
	}
	// The plain length is logged even when the size checks below reject the block.
	record.plainLength = plain.size();
	// Middle blocks must be exactly 4096 plain bytes, which is 4104 encrypted once PKCS#7 adds a
	// full 8-byte block. A last block must be shorter than 4096.
	if (plain.size() > 4096 || (c[2] == 0x01 && plain.size() != 4096) ||
	    (c[2] == 0x02 && plain.size() >= 4096)) {
		a.statusWord = 0x6700;
		return a;
	}
	// A start block throws away any earlier image and resets finished_. All checks come first, so
	// a rejected block changes no state.
	if (c[2] == 0x00) {
		image_.clear();
		receiving_ = true;
		closed_ = false;
		finished_ = false;
	}
	if (c[2] == 0x02)
		closed_ = true;
	image_.insert(image_.end(), plain.begin(), plain.end());
	return a;
}

BlockLoaderModel::Bytes BlockLoaderModel::image() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return image_;
}

bool BlockLoaderModel::finished() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return finished_;
}

std::vector<BlockLoaderModel::Command> BlockLoaderModel::commands() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return commands_;
}

} /* namespace sim */
} /* namespace cosapi */
