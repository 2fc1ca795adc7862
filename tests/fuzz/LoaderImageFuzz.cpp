/* Firmware image files as the loaders read them: the text image (one hex
 * line per command) and the block image (4096-byte blocks with sums). */
#include "COSAPI/DeviceAPI/Loader/LoaderBlockImage.h"
#include "COSAPI/DeviceAPI/Loader/LoaderTextImage.h"
#include "FuzzInput.h"

using namespace fuzzsupport;
using cosapi::loader::LoaderBlockImage;
using cosapi::loader::LoaderTextImage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const ExactCopy image(data, size);

	LoaderTextImage text(image.data(), image.size());
	for (;;) {
		const size_t before = text.consumed();
		bool end = false;
		if (text.next(end) != COS_OK || end)
			break;
		/* Every accepted line moves on, within the image. */
		require(text.consumed() > before && text.consumed() <= image.size());
		require(text.lineLength() <= cosapi::loaderwire::kMaxLineBytes);
	}

	LoaderBlockImage blocks(image.data(), image.size());
	while (!blocks.atEnd()) {
		const size_t before = blocks.offset();
		if (blocks.next() != COS_OK)
			break;
		require(blocks.offset() > before);
	}
	uint16_t sum = 0;
	LoaderBlockImage::calc_add_sum(image.data(), image.size(), &sum);
	return 0;
}
