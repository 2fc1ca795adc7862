/* The host algorithm's image entry point over arbitrary images: the first
 * byte picks the sensor type, the next two the width and height, the rest is
 * the image, copied into a heap block of exactly its size. Any result code
 * is fine; a crash, overrun, leak or hang is not. */
#include "FuzzInput.h"

#include <vector>

#include "AlgoTestKeys.h"
#include "ZediAlgorithmAPI.h"

namespace {

const int kTypes[] = { 29, 19, 23, 5, 9, 36 };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const bool keyed = [] {
		const g3_algorithm_keys k = algotest::testKeys();
		g3_algorithm_keys_set(&k);
		return true;
	}();
	(void)keyed;
	fuzzsupport::Splitter in(data, size);
	const int type = kTypes[in.byte() % (sizeof(kTypes) / sizeof(kTypes[0]))];
	const int width = 1 + in.byte() % 160;
	const int height = 1 + in.byte() % 100;
	const size_t need = size_t(width) * size_t(height);
	fuzzsupport::ExactCopy image = in.take(need);
	if (image.size() != need)
		return 0;
	const uint8_t none[64] = {};
	if (algorithm_initialization_by_sensor(none, 64, type, 0) != 0)
		return 0;
	std::vector<uint8_t> feature(40960);
	_extract_info x{};
	x.image = image.data();
	x.feature = feature.data();
	x.width = x.reserved_width = width;
	x.height = x.reserved_height = height;
	x.feature_capacity = int32_t(feature.size());
	const int rc = extract_feature(&x);
	fuzzsupport::require(rc == 0 ? x.feature_length > 0 : x.feature_length == 0);
	algorithm_uninitialization(nullptr, 0);
	return 0;
}
