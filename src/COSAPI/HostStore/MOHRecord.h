/* One enrolled template of the host store, one file per finger slot. The
 * record is one block: format word, header bytes, an identifier of at most
 * 64 bytes, the template length and the template (the host algorithm's
 * encrypted container, kept opaque). Integers are little-endian. */
#ifndef COSAPI_HOSTSTORE_MOHRECORD_H
#define COSAPI_HOSTSTORE_MOHRECORD_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "COSAPI/COSRet.h"

class MOHRecord
{
public:
	static constexpr uint32_t kFormatEncrypted = 2;
	static constexpr size_t kHeaderOffset = 4;
	static constexpr size_t kHeaderBytes = 212;
	static constexpr size_t kIdLengthOffset = 216;
	static constexpr size_t kIdOffset = 220;
	static constexpr size_t kIdBytes = 64;
	static constexpr size_t kLengthOffset = 284;
	static constexpr size_t kTemplateOffset = 292;

	/* A new record (format 2, zero header and identifier). */
	static COSRet create(const uint8_t *templ, size_t length, std::unique_ptr<MOHRecord> &out);
	/* Format and header of old, with a new template. */
	static COSRet replaceTemplate(const MOHRecord &old, const uint8_t *templ, size_t length,
				      std::unique_ptr<MOHRecord> &out);
	/* Checks a record block: every length must fit, nothing may trail. */
	static COSRet parse(const uint8_t *bytes, size_t size, std::unique_ptr<MOHRecord> &out);

	uint32_t format() const;
	size_t templateLength() const { return bytes_.size() - kTemplateOffset; }
	const uint8_t *templateData() const { return bytes_.data() + kTemplateOffset; }
	uint32_t identifierLength() const;
	const uint8_t *identifier() const { return bytes_.data() + kIdOffset; }
	const std::vector<uint8_t> &bytes() const { return bytes_; }

	~MOHRecord();

private:
	MOHRecord() = default;
	std::vector<uint8_t> bytes_;
};

#endif
