/*
 * Builds, checks and reads template records, each kept as one byte block laid out by the header's
 * offsets. create and replaceTemplate build a block from a template. parse accepts stored bytes
 * only when their lengths add up exactly. The accessors read fields back out of the block. Every
 * record built here has at least kTemplateOffset bytes, which templateLength relies on.
 */
#include "COSAPI/HostStore/MOHRecord.h"

#include <cstring>
#include <new>

#include <openssl/crypto.h>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

namespace {

// Writes the low width bytes of value at at, least significant first: 0x0102 with width 4 becomes
// 02 01 00 00. The caller must have sized b already.
void putLe(std::vector<uint8_t> &b, size_t at, uint64_t value, size_t width)
{
	for (size_t i = 0; i < width; ++i)
		b[at + i] = uint8_t(value >> (8 * i));
}

} /* namespace */

MOHRecord::~MOHRecord()
{
	if (!bytes_.empty())
		OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

COSRet MOHRecord::create(const uint8_t *templ, size_t length, std::unique_ptr<MOHRecord> &out)
{
	if (!templ)
		return COS_ARGUMENTBAD;
	std::unique_ptr<MOHRecord> r(new (std::nothrow) MOHRecord());
	if (!r)
		return COS_HOST_MEMORY;
	// The zero fill leaves the header, the identifier and the identifier length all zero.
	r->bytes_.assign(kTemplateOffset + length, 0);
	putLe(r->bytes_, 0, kFormatEncrypted, 4);
	putLe(r->bytes_, kLengthOffset, length, 8);
	if (length)
		std::memcpy(r->bytes_.data() + kTemplateOffset, templ, length);
	out = std::move(r);
	return COS_OK;
}

COSRet MOHRecord::replaceTemplate(const MOHRecord &old, const uint8_t *templ, size_t length,
				  std::unique_ptr<MOHRecord> &out)
{
	if (!templ)
		return COS_ARGUMENTBAD;
	std::unique_ptr<MOHRecord> r(new (std::nothrow) MOHRecord());
	if (!r)
		return COS_HOST_MEMORY;
	r->bytes_.assign(kTemplateOffset + length, 0);
	// Copies the format word, header, identifier length and identifier (bytes 0 to 283) from old;
	// only the length and the template are new.
	std::memcpy(r->bytes_.data(), old.bytes_.data(), kLengthOffset);
	putLe(r->bytes_, kLengthOffset, length, 8);
	if (length)
		std::memcpy(r->bytes_.data() + kTemplateOffset, templ, length);
	out = std::move(r);
	return COS_OK;
}

COSRet MOHRecord::parse(const uint8_t *bytes, size_t size, std::unique_ptr<MOHRecord> &out)
{
	if (!bytes)
		return COS_ARGUMENTBAD;
	cosapi::ByteReader r(bytes, size);
	uint32_t format = 0, idLength = 0, lengthLow = 0, lengthHigh = 0;
	const uint8_t *templ = nullptr;
	if (!r.le32(format) || !r.skip(kHeaderBytes) || !r.le32(idLength) || !r.skip(kIdBytes) ||
	    !r.le32(lengthLow) || !r.le32(lengthHigh))
		return COS_IN_DATA_INVALID;
	const uint64_t length = (uint64_t(lengthHigh) << 32) | lengthLow;
	// The template must fill the rest exactly. A 300-byte block leaves 8 bytes after offset 292,
	// so the stored length must be 8; extra or missing bytes are refused.
	if (idLength > kIdBytes || length != r.remaining() || !r.view(size_t(length), templ) ||
	    !r.atEnd())
		return COS_IN_DATA_INVALID;
	std::unique_ptr<MOHRecord> rec(new (std::nothrow) MOHRecord());
	if (!rec)
		return COS_HOST_MEMORY;
	rec->bytes_.assign(bytes, bytes + size);
	out = std::move(rec);
	return COS_OK;
}

uint32_t MOHRecord::format() const
{
	cosapi::ByteReader r(bytes_.data(), bytes_.size());
	uint32_t v = 0;
	r.le32(v);
	return v;
}

uint32_t MOHRecord::identifierLength() const
{
	cosapi::ByteReader r(bytes_.data(), bytes_.size());
	uint32_t v = 0;
	if (!r.seek(kIdLengthOffset) || !r.le32(v))
		return 0;
	return v;
}
