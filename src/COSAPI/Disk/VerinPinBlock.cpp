#include "COSAPI/Disk/VerinPinBlock.h"

using namespace cosapi::verinwire;

namespace {

using Marks = std::array<bool, kPinBlockLength>;

/* The positions a table names; false when it does not name 16 distinct
 * positions inside the block. */
bool markTable(const VerinPinBlock::Sixteen &table, Marks &marks)
{
	marks.fill(false);
	for (uint8_t position : table) {
		if (position >= kPinBlockLength || marks[position])
			return false;
		marks[position] = true;
	}
	return true;
}

/* Fills the positions of one kind (marked or not) in increasing order with
 * value[j] XOR challenge[j]. */
void spread(const Marks &marks, bool marked, const uint8_t *value,
	    const VerinPinBlock::Sixteen &challenge, VerinPinBlock::Block &out)
{
	size_t j = 0;
	for (size_t position = 0; position < kPinBlockLength; ++position)
		if (marks[position] == marked) {
			out[position] = static_cast<uint8_t>(value[j] ^ challenge[j]);
			++j;
		}
}

} /* namespace */

COSRet VerinPinBlock::verify(const Sixteen &challenge, const uint8_t *pin,
			     const Sixteen &fillerPositions, const Sixteen &filler, Block &out)
{
	Marks marks;
	if (!pin || !markTable(fillerPositions, marks))
		return COS_IN_DATA_INVALID;
	for (size_t i = 0; i < fillerPositions.size(); ++i)
		out[fillerPositions[i]] = filler[i];
	spread(marks, false, pin, challenge, out);
	return COS_OK;
}

COSRet VerinPinBlock::change(const Sixteen &challenge, const uint8_t *oldPin,
			     const uint8_t *newPin, const Sixteen &newPositions, Block &out)
{
	Marks marks;
	if (!oldPin || !newPin || !markTable(newPositions, marks))
		return COS_IN_DATA_INVALID;
	spread(marks, true, newPin, challenge, out);
	spread(marks, false, oldPin, challenge, out);
	return COS_OK;
}
