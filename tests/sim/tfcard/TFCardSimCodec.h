/* The TF card simulator's own reading of the extended APDUs it is sent and
 * the writing of its replies (data, then SW1 SW2). */
#ifndef TESTS_SIM_TFCARD_TFCARDSIMCODEC_H
#define TESTS_SIM_TFCARD_TFCARDSIMCODEC_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cosapi {
namespace sim {

using TFBytes = std::vector<uint8_t>;

struct TFApdu {
	uint8_t cla = 0, ins = 0, p1 = 0, p2 = 0;
	TFBytes body;
};

/* Header alone, or header, 00, Lc (two bytes, high first) and exactly Lc
 * bytes. Anything else is not an APDU the card takes. */
bool parseTFApdu(const uint8_t *data, size_t length, TFApdu &out);
TFBytes tfReply(const TFBytes &data, uint16_t statusWord);

} /* namespace sim */
} /* namespace cosapi */

#endif
