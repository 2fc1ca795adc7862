/* Bounds-checked reading of device replies and stored files. Every read
 * either succeeds completely or fails and leaves the position unchanged;
 * nothing reads past the end of the given span. */
#ifndef COSAPI_COMMUTIL_BYTEREADER_H
#define COSAPI_COMMUTIL_BYTEREADER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cosapi {

class ByteReader
{
public:
	ByteReader(const uint8_t *data, size_t size)
		: data_(data), size_(data ? size : 0), pos_(0)
	{
	}

	size_t size() const { return size_; }
	size_t offset() const { return pos_; }
	size_t remaining() const { return size_ - pos_; }
	bool atEnd() const { return pos_ == size_; }

	bool skip(size_t n)
	{
		if (n > remaining())
			return false;
		pos_ += n;
		return true;
	}

	bool seek(size_t offset)
	{
		if (offset > size_)
			return false;
		pos_ = offset;
		return true;
	}

	bool u8(uint8_t &value)
	{
		if (remaining() < 1)
			return false;
		value = data_[pos_++];
		return true;
	}

	bool be16(uint16_t &value) { return readInt(value, 2, true); }
	bool be32(uint32_t &value) { return readInt(value, 4, true); }
	bool le16(uint16_t &value) { return readInt(value, 2, false); }
	bool le32(uint32_t &value) { return readInt(value, 4, false); }

	/* Copies n bytes into out. */
	bool bytes(void *out, size_t n)
	{
		if (n > remaining())
			return false;
		if (n)
			std::memcpy(out, data_ + pos_, n);
		pos_ += n;
		return true;
	}

	/* Borrows n bytes in place; the pointer lives as long as the span. */
	bool view(size_t n, const uint8_t *&out)
	{
		if (n > remaining())
			return false;
		out = data_ + pos_;
		pos_ += n;
		return true;
	}

	/* Looks at the byte at offset ahead of the position without moving. */
	bool peek(size_t ahead, uint8_t &value) const
	{
		if (ahead >= remaining())
			return false;
		value = data_[pos_ + ahead];
		return true;
	}

private:
	template<typename T>
	bool readInt(T &value, size_t width, bool bigEndian)
	{
		if (remaining() < width)
			return false;
		T v = 0;
		for (size_t i = 0; i < width; ++i) {
			size_t idx = bigEndian ? i : width - 1 - i;
			v = static_cast<T>((v << 8) | data_[pos_ + idx]);
		}
		value = v;
		pos_ += width;
		return true;
	}

	const uint8_t *data_;
	size_t size_;
	size_t pos_;
};

/* The writing side: appends into a caller's buffer of fixed capacity and
 * refuses, without writing, what does not fit. */
class ByteWriter
{
public:
	ByteWriter(uint8_t *data, size_t capacity)
		: data_(data), capacity_(data ? capacity : 0), pos_(0)
	{
	}

	size_t size() const { return pos_; }
	size_t capacity() const { return capacity_; }
	size_t remaining() const { return capacity_ - pos_; }

	bool u8(uint8_t value) { return bytes(&value, 1); }
	bool be16(uint16_t value) { return writeInt(value, 2, true); }
	bool be32(uint32_t value) { return writeInt(value, 4, true); }
	bool le16(uint16_t value) { return writeInt(value, 2, false); }
	bool le32(uint32_t value) { return writeInt(value, 4, false); }

	bool bytes(const void *in, size_t n)
	{
		if (n > remaining())
			return false;
		if (n)
			std::memcpy(data_ + pos_, in, n);
		pos_ += n;
		return true;
	}

	bool fill(uint8_t value, size_t n)
	{
		if (n > remaining())
			return false;
		/* A writer over no buffer has a null data pointer. */
		if (n)
			std::memset(data_ + pos_, value, n);
		pos_ += n;
		return true;
	}

	/* Overwrites already written bytes, e.g. a length field filled in last. */
	bool patchBe16(size_t offset, uint16_t value)
	{
		if (offset > pos_ || pos_ - offset < 2)
			return false;
		data_[offset] = static_cast<uint8_t>(value >> 8);
		data_[offset + 1] = static_cast<uint8_t>(value);
		return true;
	}

private:
	template<typename T>
	bool writeInt(T value, size_t width, bool bigEndian)
	{
		if (remaining() < width)
			return false;
		for (size_t i = 0; i < width; ++i) {
			size_t shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
			data_[pos_ + i] = static_cast<uint8_t>(value >> shift);
		}
		pos_ += width;
		return true;
	}

	uint8_t *data_;
	size_t capacity_;
	size_t pos_;
};

} /* namespace cosapi */

#endif
