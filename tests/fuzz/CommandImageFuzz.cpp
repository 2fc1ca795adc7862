/* Firmware images that are lists of ready commands, as the loaders read
 * them: APDU records, module-frame packets and "U" text lines. */
#include "COSAPI/DeviceAPI/Loader/LoaderPacketImage.h"
#include "COSAPI/DeviceAPI/Loader/LoaderRecordImage.h"
#include "COSAPI/DeviceAPI/Loader/RWBTextImage.h"
#include "FuzzInput.h"

using namespace fuzzsupport;
using cosapi::loader::LoaderPacket;
using cosapi::loader::LoaderPacketImage;
using cosapi::loader::LoaderRecord;
using cosapi::loader::LoaderRecordImage;
using cosapi::loader::RWBTextImage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const ExactCopy image(data, size);

	LoaderRecordImage records(image.data(), image.size());
	// `check()` judges the whole image up front; when it accepts, the record loop below must walk
	// to the end without a failed `next()`.
	const bool recordsWhole = records.check() == COS_OK;
	size_t sum = 0;
	while (!records.atEnd()) {
		LoaderRecord r;
		if (records.next(r) != COS_OK)
			break;
		// Each record is 7 header bytes plus `lc` data bytes, and it must end inside the input
		// copy.
		require(r.length == 7u + r.lc && r.bytes + r.length <= image.data() + image.size());
		/* Touch every byte the record claims. */
		for (size_t i = 0; i < r.lc; ++i)
			sum += r.data[i];
	}
	// A break on a failed `next()` after `check()` accepted the image is a contradiction.
	require(!recordsWhole || records.atEnd());

	LoaderPacketImage packets(image.data(), image.size());
	const bool packetsWhole = packets.check() == COS_OK;
	// `count()` is called only on an image that `check()` accepted.
	if (packetsWhole)
		(void)packets.count();
	while (!packets.atEnd()) {
		LoaderPacket p;
		if (packets.next(p) != COS_OK)
			break;
		// Each packet is its data plus 11 bytes around it.
		require(p.length == p.dataLength + 11);
		for (size_t i = 0; i < p.dataLength; ++i)
			sum += p.data[i];
	}
	require(!packetsWhole || packets.atEnd());

	RWBTextImage lines(image.data(), image.size());
	const bool linesWhole = lines.check() == COS_OK;
	for (;;) {
		bool end = false;
		const unsigned char *text = nullptr;
		size_t length = 0;
		// A failed line read is allowed only when `check()` refused the text.
		if (lines.next(end, text, length) != COS_OK) {
			require(!linesWhole);
			break;
		}
		if (end)
			break;
		for (size_t i = 0; i < length; ++i)
			sum += text[i];
		require(lines.offset() <= image.size());
	}
	// `sum & 0` is always 0; the bytes summed above still have to be read.
	return static_cast<int>(sum & 0);
}
