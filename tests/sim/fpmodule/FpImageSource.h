/* Module images of generated fingers, in the geometry a module sends: the
 * 120 x 25 sensor directly, and the 64 x 80 sensor as the module delivers
 * it (the generator's 57 x 46 window widened to 80 x 64, then stored
 * column by column, which the host turns back). */
#ifndef TESTS_SIM_FPMODULE_FPIMAGESOURCE_H
#define TESTS_SIM_FPMODULE_FPIMAGESOURCE_H

#include <cstdint>
#include <memory>

#include "sim/fpmodule/FpSimCodec.h"

namespace kvfpgen {
class FingerprintGenerator;
}

namespace cosapi {
namespace sim {

class FpImageSource
{
public:
	enum class Sensor { Wide120x25, Tall64x80 };

	FpImageSource(uint64_t seed, Sensor sensor);
	~FpImageSource();

	/* Impression index of finger finger, as the module sends it. */
	Bytes impression(uint32_t finger, uint32_t index);
	/* An empty sensor frame. */
	Bytes blank(uint32_t index);
	size_t rawBytes() const;

private:
	Bytes toModule(const std::vector<uint8_t> &pixels, int width, int height) const;

	Sensor sensor_;
	std::unique_ptr<kvfpgen::FingerprintGenerator> gen_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
