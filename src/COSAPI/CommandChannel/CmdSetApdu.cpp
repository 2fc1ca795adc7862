/*
 * An APDU header and its case are recorded, then written in the byte layout the subclass chose.
 * Each compose form sets the case through header() and only the fields that case uses. serialize
 * reads just the fields its case names, so an lc_ or le_ left from an earlier compose does no
 * harm. Call serialize with null out to learn the size, then again with a buffer at least that
 * long.
 */
#include "COSAPI/CommandChannel/CmdSetApdu.h"

#include <vector>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"

CmdSetApdu::CmdSetApdu(const char *name, Layout layout) : CmdSet(name), layout_(layout)
{
}

CmdSetApdu::~CmdSetApdu() = default;

void CmdSetApdu::header(int apduCase, unsigned char cla, unsigned char ins, unsigned char p1,
			unsigned char p2)
{
	case_ = apduCase;
	cla_ = cla;
	ins_ = ins;
	p1_ = p1;
	p2_ = p2;
}

COSRet CmdSetApdu::compose(unsigned char cla, unsigned char ins, unsigned char p1,
			   unsigned char p2)
{
	header(1, cla, ins, p1, p2);
	return COS_OK;
}

COSRet CmdSetApdu::compose(unsigned char cla, unsigned char ins, unsigned char p1,
			   unsigned char p2, size_t le)
{
	header(2, cla, ins, p1, p2);
	le_ = le;
	return COS_OK;
}

COSRet CmdSetApdu::compose(unsigned char cla, unsigned char ins, unsigned char p1,
			   unsigned char p2, const unsigned char *data, size_t lc)
{
	header(3, cla, ins, p1, p2);
	data_ = data;
	lc_ = lc;
	return COS_OK;
}

COSRet CmdSetApdu::compose(unsigned char cla, unsigned char ins, unsigned char p1,
			   unsigned char p2, const unsigned char *data, size_t lc, size_t le)
{
	header(4, cla, ins, p1, p2);
	data_ = data;
	lc_ = lc;
	le_ = le;
	return COS_OK;
}

COSRet CmdSetApdu::serialize(unsigned char *out, size_t *length) const
{
	if (!length)
		return COS_ARGUMENTBAD;
	// A set that was never composed still has case 0 and is refused here.
	if (case_ < 1 || case_ > 4)
		return COS_CMD_TYPE_INVALID;

	const bool hasLc = case_ == 3 || case_ == 4;
	const bool hasLe = case_ == 2 || case_ == 4;
	const bool isShort = layout_ == Layout::Short;
	const size_t maxLc = isShort ? 0xFF : 0xFFFF;
	// Le may be one past the largest value the field holds, because the cast in putLength sends
	// 0x100 as 00 and 0x10000 as 00 00.
	const size_t maxLe = isShort ? 0x100 : 0x10000;
	if ((hasLc && lc_ > maxLc) || (hasLe && le_ > maxLe))
		return COS_DATA_LEN_ERROR;

	const size_t width = isShort ? 1 : 2;
	// Only these two layouts get the 00 marker, and only when an Lc or Le follows. Example: in
	// Extended layout, case 3 with Lc 256 gives 4 + 1 + 2 + 256 = 263 bytes, and ExtendedNoMarker
	// gives 262.
	const bool marker = layout_ == Layout::Extended || layout_ == Layout::ExtendedLittleEndian;
	size_t size = 4;
	if (hasLc || hasLe)
		size += marker ? 1 : 0;
	if (hasLc)
		size += width + lc_;
	if (hasLe)
		size += width;

	if (!out) {
		*length = size;
		return COS_OK;
	}
	if (*length < size)
		return COS_BUFFER_TOO_SMALL;

	cosapi::ByteWriter w(out, size);
	auto putLength = [&](size_t value) {
		const uint16_t v = static_cast<uint16_t>(value);
		if (isShort)
			return w.u8(static_cast<uint8_t>(value));
		if (layout_ == Layout::ExtendedLittleEndian)
			return w.le16(v);
		return w.be16(v);
	};
	bool ok = w.u8(cla_) && w.u8(ins_) && w.u8(p1_) && w.u8(p2_);
	if (ok && (hasLc || hasLe) && marker)
		ok = w.u8(0x00);
	if (ok && hasLc) {
		ok = putLength(lc_);
		if (ok)
			ok = data_ ? w.bytes(data_, lc_) : w.fill(0x00, lc_);
	}
	if (ok && hasLe)
		ok = putLength(le_);
	// Any failed write, or a writer that stopped short of the computed size, leaves length
	// unchanged and reports BUFFER_TOO_SMALL.
	if (!ok || w.size() != size)
		return COS_BUFFER_TOO_SMALL;
	*length = size;
	return COS_OK;
}
