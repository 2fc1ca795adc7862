/* Shared pieces of the fuzz targets: exact-size heap copies of the input
 * (so that a read one byte past it trips AddressSanitizer), a splitter for
 * targets that need several inputs, and the channel key the seeds were
 * encrypted with. */
#ifndef TESTS_FUZZ_FUZZINPUT_H
#define TESTS_FUZZ_FUZZINPUT_H

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "COSAPI/CommandChannel/CmdCryptParam.h"

namespace fuzzsupport {

/* A heap block of exactly the given bytes; empty input still gets its own
 * zero-size block, so even a one-byte read of it is caught. */
class ExactCopy
{
public:
	ExactCopy(const uint8_t *data, size_t size) : bytes_(new unsigned char[size]), size_(size)
	{
		if (size)
			std::memcpy(bytes_.get(), data, size);
	}

	const unsigned char *data() const { return bytes_.get(); }
	unsigned char *data() { return bytes_.get(); }
	size_t size() const { return size_; }

private:
	std::unique_ptr<unsigned char[]> bytes_;
	size_t size_;
};

/* A NUL-terminated copy: the text and its terminator, nothing more. */
class ExactString
{
public:
	ExactString(const uint8_t *data, size_t size) : text_(new char[size + 1])
	{
		if (size)
			std::memcpy(text_.get(), data, size);
		text_[size] = '\0';
	}

	const char *c_str() const { return text_.get(); }

private:
	std::unique_ptr<char[]> text_;
};

/* Takes leading control bytes and length-prefixed pieces off the input;
 * a piece asked for beyond the end gets what is left. */
class Splitter
{
public:
	Splitter(const uint8_t *data, size_t size) : data_(data), size_(size) {}

	bool more() const { return pos_ < size_; }

	uint8_t byte()
	{
		if (pos_ >= size_)
			return 0;
		return data_[pos_++];
	}

	/* A piece whose length is the next byte. */
	ExactCopy piece()
	{
		size_t want = byte();
		if (want > size_ - pos_)
			want = size_ - pos_;
		ExactCopy out(data_ + pos_, want);
		pos_ += want;
		return out;
	}

	/* Up to n bytes. */
	ExactCopy take(size_t n)
	{
		if (n > size_ - pos_)
			n = size_ - pos_;
		ExactCopy out(data_ + pos_, n);
		pos_ += n;
		return out;
	}

	ExactCopy rest()
	{
		ExactCopy out(data_ + pos_, size_ - pos_);
		pos_ = size_;
		return out;
	}

private:
	const uint8_t *data_;
	size_t size_;
	size_t pos_ = 0;
};

/* The SM4-CBC channel key that the encrypted seeds were made with. */
inline void armKey(CmdCryptParam &key)
{
	static const unsigned char k[16] = { 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
					     0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10 };
	static const unsigned char iv[16] = { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
					      0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f };
	key.setSymmKey(CMDCRYPT_ALG_SM4, CMDCRYPT_MODE_CBC, k, sizeof k, iv, sizeof iv);
}

/* A broken promise of the code under test: stop here so the fuzzer keeps
 * the input. */
inline void require(bool holds)
{
	if (!holds)
		std::abort();
}

/* Marks bytes [from, to) of a buffer as unreadable while the guard lives, so
 * that a reader handed `from` bytes of a larger buffer is caught when it
 * reads further. */
class PoisonGuard
{
public:
	PoisonGuard(const unsigned char *begin, size_t from, size_t to) : begin_(begin + from),
		length_(to > from ? to - from : 0)
	{
		ASAN_POISON_MEMORY_REGION(begin_, length_);
	}
	~PoisonGuard() { ASAN_UNPOISON_MEMORY_REGION(begin_, length_); }

	PoisonGuard(const PoisonGuard &) = delete;
	PoisonGuard &operator=(const PoisonGuard &) = delete;

private:
	const unsigned char *begin_;
	size_t length_;
};

} /* namespace fuzzsupport */

#endif
