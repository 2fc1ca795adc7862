/* The image-set files the accuracy benchmark reads (its own generator's or
 * another synthesiser's): a set is taken only when it holds exactly the
 * images its header counts, and every image it hands out lies inside the
 * file. */
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "ImageSetFile.h"

using namespace fuzzsupport;

volatile unsigned g_sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const ExactCopy file(data, size);

	kvfpgen::ImageSetHeader header;
	const bool headerRead = kvfpgen::ImageSetFile::decodeHeader(file.data(), file.size(), &header);

	kvfpgen::ImageSetView set;
	std::string error;
	if (!kvfpgen::ImageSetFile::decodeSet(file.data(), file.size(), &set, &error)) {
		require(!error.empty());
		return 0;
	}
	require(headerRead);
	const size_t imageSize = set.imageSize();
	require(kvfpgen::ImageSetFile::kHeaderSize +
			uint64_t(set.header.fingers) * set.header.impressions * imageSize ==
		file.size());
	// First and last byte of every image: a wrong offset trips the sanitizer.
	unsigned sum = 0;
	for (uint32_t f = 0; f < set.header.fingers; ++f)
		for (uint32_t i = 0; i < set.header.impressions; ++i) {
			const uint8_t *image = set.image(f, i);
			sum += image[0] + image[imageSize - 1];
		}
	g_sink = sum;
	return 0;
}
