/*
 * Writes capture bitmaps and prepares images. A capture goes writeCapture, then getRecordFilePath
 * for a free name built from time and counter, then buildBmp, an optional sealFile, writeFile, and
 * finally removeOldFiles. The whole capture is skipped while the process-wide flag is off. The
 * image helpers keep no state: rotateBmp transposes, crop_image cuts out the centre, and resaleBmp
 * rescales in two separable averaging passes through averageLine.
 */
#include "COSAPI/HostStore/LocalStorage_BMP.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <openssl/crypto.h>
#include <sys/stat.h>

#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "COSAPI/HostStore/CaptureResultNames.h"

namespace {

// There is one flag for the whole process, shared by every store object; it is atomic, so any
// thread may switch it.
std::atomic<bool> g_captureOn{ false };

constexpr uint32_t kPixelsPerMetre = 19685;
constexpr size_t kNameCounters = 10000;
constexpr int32_t kLargestStep = 3073;

struct DirCloser {
	void operator()(DIR *d) const { closedir(d); }
};

// Writes the low width bytes of value, little-endian, at offset at.
void putLe(std::vector<uint8_t> &b, size_t at, uint32_t value, size_t width)
{
	for (size_t i = 0; i < width; ++i)
		b[at + i] = uint8_t(value >> (8 * i));
}

/* One pass of the area average along one axis: count outputs from n inputs
 * at the given stride. */
void averageLine(const uint8_t *in, size_t n, size_t inStride, uint8_t *out, size_t count,
		 size_t outStride, int32_t step)
{
	// Positions are in 1/1024 of an input pixel, and output o covers the span from o*step to
	// o*step + step. Each input pixel is weighted by how much of it lies in that span, and the sum
	// is divided by step with rounding. With step 2048 (halving), output 1 starts at k 2, offset
	// 0, and averages in[2] and in[3]. With step 512 (doubling), output 1 starts halfway into
	// in[0] and equals in[0].
	const int64_t half = step / 2;
	for (size_t o = 0; o < count; ++o) {
		const int64_t p = int64_t(o) * step;
		size_t k = size_t(p / 1024);
		int64_t offset = p % 1024;
		int64_t remaining = step;
		int64_t acc = 0;
		// k < n keeps every read inside the line.
		while (remaining > 0 && k < n) {
			const int64_t w = std::min<int64_t>(1024 - offset, remaining);
			acc += w * in[k * inStride];
			remaining -= w;
			offset = 0;
			++k;
		}
		out[o * outStride] = uint8_t((acc + half) / step);
	}
}

} /* namespace */

LocalStorage_BMP::LocalStorage_BMP(const std::string &directory) : LocalStorage(directory)
{
}

LocalStorage_BMP::~LocalStorage_BMP() = default;

void LocalStorage_BMP::setCaptureEnabled(bool on)
{
	g_captureOn = on;
}

bool LocalStorage_BMP::captureEnabled()
{
	return g_captureOn;
}

const char *LocalStorage_BMP::getRetString(COSRet code)
{
	if (code == COS_OK)
		return "OK";
	// Codes in the capture-name range index the table from kFirstCode. Any other code except OK
	// gets the fixed "UNKOWN".
	if (code >= capturenames::kFirstCode && code <= capturenames::kLastCode)
		return capturenames::kNames[code - capturenames::kFirstCode];
	return "UNKOWN";
}

COSRet LocalStorage_BMP::getRecordFilePath(const char *resultName, std::string &out) const
{
	// Names use whole seconds from the clock seam, and the first unused counter from 0 to 9999 is
	// taken. For example, when counters 0 and 1 exist, the name is <seconds>_00002_<result>.log.
	const long seconds = long(cosapi::seam::clock().nowMs() / 1000);
	for (size_t counter = 0; counter < kNameCounters; ++counter) {
		char name[128];
		if (resultName)
			std::snprintf(name, sizeof(name), "%010ld_%05zu_%s.%s", seconds, counter, resultName,
				      FILE_EXT);
		else
			std::snprintf(name, sizeof(name), "%010ld_%05zu.%s", seconds, counter, FILE_EXT);
		std::string path = getDirPath() + name;
		// A name counts as free whenever stat fails on it.
		if (fileExists(path.c_str()) == COS_FILE_NOT_FOUND) {
			out = path;
			return COS_OK;
		}
	}
	// All 10000 names for this second are taken.
	return COS_FILE_EXISTS;
}

COSRet LocalStorage_BMP::buildBmp(size_t width, size_t height, const uint8_t *pixels,
				  std::vector<uint8_t> &out)
{
	if (!pixels || !width || !height || width > 0xFFFF || height > 0xFFFF)
		return COS_ARGUMENTBAD;
	// BMP rows are padded to a multiple of 4 bytes, so width 5 stores 8 bytes per row with the
	// padding left zero.
	const size_t row = (width + 3) & ~size_t(3);
	// kBitsOffset 1078 is the 14-byte file header, plus the 40-byte info header, plus a palette of
	// 256 four-byte entries. The pixel rows follow it.
	const size_t size = kBitsOffset + row * height;
	out.assign(size, 0);
	out[0] = 'B';
	out[1] = 'M';
	putLe(out, 2, uint32_t(size), 4);
	putLe(out, 10, kBitsOffset, 4);
	putLe(out, 14, 40, 4);
	putLe(out, 18, uint32_t(width), 4);
	putLe(out, 22, uint32_t(height), 4);
	putLe(out, 26, 1, 2);
	putLe(out, 28, 8, 2);
	putLe(out, 38, kPixelsPerMetre, 4);
	putLe(out, 42, kPixelsPerMetre, 4);
	// Palette entry i has blue, green and red all equal to i, so each pixel byte is its own grey
	// level. The fourth byte of each entry stays zero.
	for (size_t i = 0; i < 256; ++i) {
		out[54 + 4 * i] = uint8_t(i);
		out[54 + 4 * i + 1] = uint8_t(i);
		out[54 + 4 * i + 2] = uint8_t(i);
	}
	// Rows are copied in source order, each into its padded slot.
	for (size_t y = 0; y < height; ++y)
		std::memcpy(out.data() + kBitsOffset + y * row, pixels + y * width, width);
	return COS_OK;
}

COSRet LocalStorage_BMP::writeBmpWithRetString(COSRet code, size_t width, size_t height,
					       const uint8_t *pixels, bool encrypt)
{
	return writeCapture(getRetString(code), width, height, pixels, encrypt);
}

COSRet LocalStorage_BMP::writeBmpEx(size_t width, size_t height, const uint8_t *pixels,
				    bool encrypt)
{
	return writeCapture(nullptr, width, height, pixels, encrypt);
}

COSRet LocalStorage_BMP::writeCapture(const char *resultName, size_t width, size_t height,
				      const uint8_t *pixels, bool encrypt)
{
	// With capture off, nothing is named, built or written, and the call still reports OK.
	if (!captureEnabled())
		return COS_OK;
	std::string path;
	COSRet ret = getRecordFilePath(resultName, path);
	if (ret != COS_OK)
		return ret;
	// The result here is not checked; writeFile then reports a missing directory.
	mkdirs(getDirPath().c_str());
	std::vector<uint8_t> bmp;
	ret = buildBmp(width, height, pixels, bmp);
	if (ret != COS_OK)
		return ret;
	/* Sealed before it reaches the disk: no plain image is ever written. */
	if (encrypt) {
		std::vector<uint8_t> sealed;
		ret = sealFile(bmp.data(), bmp.size(), sealed);
		// The plain bitmap is wiped right after sealing, even when sealing failed.
		OPENSSL_cleanse(bmp.data(), bmp.size());
		if (ret != COS_OK)
			return ret;
		bmp.swap(sealed);
	}
	ret = writeFile(path.c_str(), bmp.data(), bmp.size());
	if (ret != COS_OK)
		return ret;
	// Pruning runs only after a successful write, and its result is ignored.
	removeOldFiles();
	return COS_OK;
}

COSRet LocalStorage_BMP::validateRecordFileName(const char *name)
{
	if (!name)
		return COS_ARGUMENTBAD;
	const size_t extLength = std::strlen(FILE_EXT);
	// The shortest name, "%010ld_%05zu.log", is 10 + 1 + 5 + 1 + 3 = 20 characters, which is the
	// extension's length plus 17.
	if (std::strlen(name) < extLength + 17)
		return COS_ARGUMENTBAD;
	// Only the text after the first dot is compared, so a name with a second dot is refused.
	const char *dot = std::strchr(name, '.');
	if (!dot || std::strcmp(dot + 1, FILE_EXT) != 0)
		return COS_ARGUMENTBAD;
	return COS_OK;
}

COSRet LocalStorage_BMP::removeOldFiles() const
{
	std::unique_ptr<DIR, DirCloser> dir(opendir(getDirPath().c_str()));
	if (!dir)
		return COS_FILE_NOT_FOUND;
	std::vector<std::string> names;
	while (struct dirent *e = readdir(dir.get())) {
		if (validateRecordFileName(e->d_name) != COS_OK)
			continue;
		struct stat st;
		const std::string path = getDirPath() + e->d_name;
		// Only regular files count. Links and directories with matching names are neither counted
		// nor removed.
		if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
			names.push_back(e->d_name);
	}
	dir.reset();
	if (names.size() <= kKeepFiles)
		return COS_OK;
	// The first 16 characters are the ten-digit seconds, the '_' and the five-digit counter.
	// Sorting on them orders the files oldest first, whatever result name follows.
	std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
		return a.compare(0, 16, b, 0, 16) < 0;
	});
	// Removes the oldest names.size() - 1000 files and ignores any failures.
	for (size_t i = 0; i + kKeepFiles < names.size(); ++i)
		removeFile((getDirPath() + names[i]).c_str());
	return COS_OK;
}

COSRet LocalStorage_BMP::rotateBmp(size_t width, size_t height, const uint8_t *source,
				   uint8_t *target)
{
	if (!source || !target)
		return COS_ARGUMENTBAD;
	// Row c, column i of the width×height source becomes row i, column c of a height×width target.
	// For example, with width 3 and height 2, source index 2 (c 0, i 2) goes to target index 2*2+0
	// = 4. Source and target must be separate buffers.
	for (size_t c = 0; c < height; ++c)
		for (size_t i = 0; i < width; ++i)
			target[i * height + c] = source[c * width + i];
	return COS_OK;
}

COSRet LocalStorage_BMP::crop_image(const uint8_t *source, uint8_t *target, size_t sw, size_t sh,
				    size_t tw, size_t th)
{
	if (!source || !target || sh < th || sw < tw)
		return COS_ARGUMENTBAD;
	// Each margin is half the size difference, rounded down. A 200-row source cut to 150 rows
	// starts at row 25, and an odd difference leaves the extra pixel at the bottom or right.
	const size_t top = (sh - th) / 2, left = (sw - tw) / 2;
	for (size_t r = 0; r < th; ++r)
		std::memmove(target + r * tw, source + (top + r) * sw + left, tw);
	return COS_OK;
}

COSRet LocalStorage_BMP::resaleBmp(size_t sw, size_t sh, const uint8_t *source, size_t tw,
				   size_t th, uint8_t *target)
{
	// Sizes up to 0xFFFF keep size * 1024 within int32_t.
	if (!source || !target || !sw || !sh || !tw || !th || sw > 0xFFFF || sh > 0xFFFF)
		return COS_ARGUMENTBAD;
	// A step is input pixels per output pixel, in 1/1024 units, so 200 rows to 100 gives 2048.
	// Enlarging more than 1024 times makes the step 0, which is refused.
	const int32_t vstep = int32_t(sh * 1024 / th), hstep = int32_t(sw * 1024 / tw);
	if (vstep <= 0 || hstep <= 0 || vstep > kLargestStep || hstep > kLargestStep)
		return COS_ARGUMENTBAD;
	// mid holds th rows of sw pixels. The first pass scales each column vertically into mid, and
	// the second scales each row of mid horizontally into target.
	std::vector<uint8_t> mid;
	try {
		mid.assign(th * sw, 0);
	} catch (const std::bad_alloc &) {
		return COS_HOST_MEMORY;
	}
	for (size_t x = 0; x < sw; ++x)
		averageLine(source + x, sh, sw, mid.data() + x, th, sw, vstep);
	for (size_t y = 0; y < th; ++y)
		averageLine(mid.data() + y * sw, sw, 1, target + y * tw, tw, 1, hstep);
	return COS_OK;
}
