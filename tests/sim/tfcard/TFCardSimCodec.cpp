/*
 * Turns raw command bytes into a TFApdu, and builds replies by appending the status word after any
 * data, high byte first.
 */
#include "sim/tfcard/TFCardSimCodec.h"

namespace cosapi {
namespace sim {

bool parseTFApdu(const uint8_t *data, size_t length, TFApdu &out)
{
	if (!data || length < 4)
		return false;
	out = TFApdu{};
	out.cla = data[0];
	out.ins = data[1];
	out.p1 = data[2];
	out.p2 = data[3];
	if (length == 4)
		return true;
	if (length < 7 || data[4] != 0x00)
		return false;
	// For example, 00 00 05 gives an Lc of 5, so the whole command must be exactly 12 bytes.
	const size_t lc = (static_cast<size_t>(data[5]) << 8) | data[6];
	if (length != 7 + lc)
		return false;
	out.body.assign(data + 7, data + length);
	return true;
}

TFBytes tfReply(const TFBytes &data, uint16_t statusWord)
{
	TFBytes out = data;
	out.push_back(static_cast<uint8_t>(statusWord >> 8));
	out.push_back(static_cast<uint8_t>(statusWord & 0xFF));
	return out;
}

} /* namespace sim */
} /* namespace cosapi */
