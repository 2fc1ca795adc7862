#include "ImageSetFile.h"

#include <cstddef>

#include <cstdio>
#include <cstring>
#include <memory>

#include "FingerprintGenerator.h"

namespace kvfpgen {

namespace {

const char kMagic[8] = { 'K', 'V', 'F', 'P', 'S', 'E', 'T', '1' };
const char kLabelledMagic[8] = { 'K', 'V', 'F', 'P', 'L', 'A', 'B', '1' };

void putLe(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
	for (int i = 0; i < bytes; ++i) {
		out.push_back(static_cast<uint8_t>(v >> (8 * i)));
	}
}

uint64_t getLe(const uint8_t* p, int bytes)
{
	uint64_t v = 0;
	for (int i = bytes - 1; i >= 0; --i) {
		v = (v << 8) | p[i];
	}
	return v;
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
	std::vector<uint8_t> out = { static_cast<uint8_t>(im.condition), static_cast<uint8_t>(s * 255.0 + 0.5), 0, 0 };
	out.insert(out.end(), im.image.pixels.begin(), im.image.pixels.end());
	out.insert(out.end(), im.maps.contact.begin(), im.maps.contact.end());
	out.insert(out.end(), im.maps.damage.begin(), im.maps.damage.end());
	return out;
}

bool ImageSetFile::decodeHeader(const uint8_t* data, size_t size, ImageSetHeader* out)
{
	if (data == nullptr || size < kHeaderSize || std::memcmp(data, kMagic, sizeof(kMagic)) != 0) {
		return false;
	}
	out->sensorType = static_cast<uint32_t>(getLe(data + 8, 4));
	out->width = static_cast<uint32_t>(getLe(data + 12, 4));
	out->height = static_cast<uint32_t>(getLe(data + 16, 4));
	out->fingers = static_cast<uint32_t>(getLe(data + 20, 4));
	out->impressions = static_cast<uint32_t>(getLe(data + 24, 4));
	out->seed = getLe(data + 28, 8);
	return true;
}

bool ImageSetFile::writePgm(const std::string& path, int width, int height, const uint8_t* pixels)
{
	std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
	if (!f) {
		return false;
	}
	std::fprintf(f.get(), "P5\n%d %d\n255\n", width, height);
	size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
	return std::fwrite(pixels, 1, n, f.get()) == n;
}

}  // namespace kvfpgen
