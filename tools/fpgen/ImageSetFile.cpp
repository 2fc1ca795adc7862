/*
 * Writes and reads the two set-file layouts. The encoders build the 36-byte header with either
 * magic, and the body of each labelled record. The decoders parse a plain-set header and check
 * that the image bytes after it match the header's counts exactly. writePgm saves a single image
 * for viewing.
 */
#include "ImageSetFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "FingerprintGenerator.h"

namespace kvfpgen {

namespace {

const char kMagic[8] = { 'K', 'V', 'F', 'P', 'S', 'E', 'T', '1' };
const char kLabelledMagic[8] = { 'K', 'V', 'F', 'P', 'L', 'A', 'B', '1' };

void putLe(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
	for (int i = 0; i < bytes; ++i) {
		// Writes the least significant byte first. An 8-byte seed written this way reads back as
		// the low and high u32 halves that readHeader joins.
		out.push_back(static_cast<uint8_t>(v >> (8 * i)));
	}
}

// The header of a file with this magic, read through the bounds-checked
// reader, which it leaves at the first image.
bool readHeader(cosapi::ByteReader& in, const char (&magic)[8], ImageSetHeader* out)
{
	char found[sizeof(magic)];
	uint32_t seedLow = 0;
	uint32_t seedHigh = 0;
	ImageSetHeader h;
	// The || chain stops at the first failed read or magic mismatch. *out is assigned only after
	// every field has been read, so on failure it keeps its old value.
	if (!in.bytes(found, sizeof(found)) || std::memcmp(found, magic, sizeof(magic)) != 0 || !in.le32(h.sensorType) ||
	    !in.le32(h.width) || !in.le32(h.height) || !in.le32(h.fingers) || !in.le32(h.impressions) ||
	    !in.le32(seedLow) || !in.le32(seedHigh)) {
		return false;
	}
	h.seed = (static_cast<uint64_t>(seedHigh) << 32) | seedLow;
	*out = h;
	return true;
}

std::vector<uint8_t> encodeWithMagic(const ImageSetHeader& h, const char (&magic)[8])
{
	std::vector<uint8_t> out(magic, magic + sizeof(magic));
	putLe(out, h.sensorType, 4);
	putLe(out, h.width, 4);
	putLe(out, h.height, 4);
	putLe(out, h.fingers, 4);
	putLe(out, h.impressions, 4);
	putLe(out, h.seed, 8);
	return out;
}

}  // namespace

std::vector<uint8_t> ImageSetFile::encodeHeader(const ImageSetHeader& h)
{
	return encodeWithMagic(h, kMagic);
}

std::vector<uint8_t> ImageSetFile::encodeLabelledHeader(const ImageSetHeader& h)
{
	return encodeWithMagic(h, kLabelledMagic);
}

std::vector<uint8_t> ImageSetFile::encodeLabelledRecord(const LabelledImpression& im)
{
	const double s = im.severity < 0.0 ? 0.0 : (im.severity > 1.0 ? 1.0 : im.severity);
	// Severity is clamped to 0..1 and rounded to a byte, so 0.5 stores 128 and 1.3 stores 255. The
	// three planes are appended as given, so each must already hold width x height bytes.
	std::vector<uint8_t> out = { static_cast<uint8_t>(im.condition), static_cast<uint8_t>(s * 255.0 + 0.5), 0, 0 };
	out.insert(out.end(), im.image.pixels.begin(), im.image.pixels.end());
	out.insert(out.end(), im.maps.contact.begin(), im.maps.contact.end());
	out.insert(out.end(), im.maps.damage.begin(), im.maps.damage.end());
	return out;
}

bool ImageSetFile::decodeHeader(const uint8_t* data, size_t size, ImageSetHeader* out)
{
	cosapi::ByteReader in(data, size);
	return readHeader(in, kMagic, out);
}

bool ImageSetFile::decodeSet(const uint8_t* data, size_t size, ImageSetView* out, std::string* error)
{
	cosapi::ByteReader in(data, size);
	ImageSetView view;
	// Every failure path writes *error, so a valid pointer must be passed in.
	if (!readHeader(in, kMagic, &view.header)) {
		*error = "not an image set (KVFPSET1) file";
		return false;
	}
	const ImageSetHeader& h = view.header;
	if (h.width == 0 || h.height == 0 || h.fingers == 0 || h.impressions == 0) {
		*error = "the header counts no images";
		return false;
	}
	// Four 32-bit factors: the product is checked step by step.
	uint64_t need = 1;
	for (uint64_t factor : { h.width, h.height, h.fingers, h.impressions }) {
		if (__builtin_mul_overflow(need, factor, &need)) {
			// On overflow, need is set to the largest value, so the size test below reports a
			// mismatch instead of comparing a wrapped product.
			need = UINT64_MAX;
			break;
		}
	}
	// Example: 96 x 96 images, 10 fingers and 8 impressions need 737280 bytes after the header; a
	// single byte more or less is refused.
	if (need != in.remaining()) {
		*error = "the header counts " + std::to_string(h.fingers) + " x " + std::to_string(h.impressions) + " images of " +
		         std::to_string(h.width) + " x " + std::to_string(h.height) + ", the file holds " +
		         std::to_string(in.remaining()) + " image bytes";
		return false;
	}
	if (!in.view(in.remaining(), view.images)) {
		*error = "short image data";
		return false;
	}
	*out = view;
	return true;
}

bool ImageSetFile::writePgm(const std::string& path, int width, int height, const uint8_t* pixels)
{
	// The unique_ptr closes the file on every return path, including after a short write.
	std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
	if (!f) {
		return false;
	}
	std::fprintf(f.get(), "P5\n%d %d\n255\n", width, height);
	size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
	return std::fwrite(pixels, 1, n, f.get()) == n;
}

}  // namespace kvfpgen
