// The file form of a generated set, read by the training and benchmark
// scripts: the 8 bytes "KVFPSET1", then little-endian u32 sensor type,
// width, height, finger count, impressions per finger, u64 seed, then the
// images finger by finger, each width x height bytes row by row.
//
// A labelled set starts with "KVFPLAB1" and the same fields (finger count =
// image count, impressions = 1); each image is a 4-byte record head (u8
// condition, u8 severity x 255, two zero bytes) and three width x height
// planes: the pixels, the contact map and the damage map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvfpgen {

struct LabelledImpression;

struct ImageSetHeader {
	uint32_t sensorType = 0;
	uint32_t width = 0;
	uint32_t height = 0;
	uint32_t fingers = 0;
	uint32_t impressions = 0;
	uint64_t seed = 0;
};

// A whole image set read in place; the pointers borrow the caller's bytes.
struct ImageSetView {
	ImageSetHeader header;
	const uint8_t* images = nullptr;

	size_t imageSize() const { return static_cast<size_t>(header.width) * header.height; }
	// Impression `impression` of finger `finger`; both within the header's counts.
	const uint8_t* image(uint32_t finger, uint32_t impression) const
	{
		return images + (static_cast<size_t>(finger) * header.impressions + impression) * imageSize();
	}
};

class ImageSetFile {
public:
	static constexpr size_t kHeaderSize = 36;

	static std::vector<uint8_t> encodeHeader(const ImageSetHeader& header);
	static std::vector<uint8_t> encodeLabelledHeader(const ImageSetHeader& header);
	static std::vector<uint8_t> encodeLabelledRecord(const LabelledImpression& image);
	// False for a wrong magic or a short buffer.
	static bool decodeHeader(const uint8_t* data, size_t size, ImageSetHeader* out);
	// The header and the images of a whole set file; false, with the reason
	// in *error, unless the file holds exactly the images its header counts.
	static bool decodeSet(const uint8_t* data, size_t size, ImageSetView* out, std::string* error);
	// Writes a binary PGM (P5) image.
	static bool writePgm(const std::string& path, int width, int height, const uint8_t* pixels);
};

}  // namespace kvfpgen
