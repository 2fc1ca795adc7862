/*
 * Provides edge, morphology and labelling steps on byte images. gradient writes |gx| + |gy| of a 3
 * x 3 kernel into the inner pixels of an int16 image, with Sobel or Scharr weights; dilated_3x3
 * spreads inner pixels at a threshold into 3 x 3 squares of 255, and erode_3x3 inverts a dilation
 * of the pixels below one. connected labels regions of equal value in two passes through
 * LabelForest, and blob_img_filter uses those labels to repaint components smaller than a size.
 */
#include "g3_img_edge.h"

#include <string.h>

#include "g3_base.h"
#include "g3_img_internal.h"

namespace {

using g3img::kOutOfMemory;

// Gradient magnitude with the side weight w and the centre weight k of a
// 3 x 3 derivative kernel; pixel(r, c) reads the source.
template <typename Pixel>
void gradient(int width, int height, int w, int k, Pixel I, int16_t **edges)
{
	// Border pixels of edges keep whatever they held.
	if (!edges || width < 3 || height < 3)
		return;
	for (int y = 1; y < height - 1; ++y)
		for (int x = 1; x < width - 1; ++x) {
			const int gx = w * (I(y - 1, x + 1) + I(y + 1, x + 1)) + k * I(y, x + 1) -
				       w * (I(y - 1, x - 1) + I(y + 1, x - 1)) - k * I(y, x - 1);
			const int gy = w * (I(y + 1, x - 1) + I(y + 1, x + 1)) + k * I(y + 1, x) -
				       w * (I(y - 1, x - 1) + I(y - 1, x + 1)) - k * I(y - 1, x);
			// Each axis reaches at most (2 x 3 + 10) x 255 = 4080 with Scharr weights, 8160 in
			// all, which int16 holds.
			edges[y][x] = int16_t((gx < 0 ? -gx : gx) + (gy < 0 ? -gy : gy));
		}
}

// Growable union-find of the labelling.
class LabelForest {
public:
	explicit LabelForest(int capacity)
		: capacity_(capacity > 0 ? capacity : 1)
	{
		nodes_ = static_cast<label_node *>(KSCAlloc(size_t(capacity_), sizeof(label_node)));
	}
	~LabelForest() { KSFree(nodes_); }
	LabelForest(const LabelForest &) = delete;
	LabelForest &operator=(const LabelForest &) = delete;

	bool ok() const { return nodes_ != nullptr; }

	// A new label, or -1 when the array cannot grow.
	int32_t add()
	{
		if (count_ == capacity_ && !grow())
			return -1;
		const int32_t id = count_++;
		nodes_[id] = label_node{ id, id, 0 };
		return id;
	}

	int32_t root(int32_t n)
	{
		while (nodes_[n].parent != n) {
			// Path halving: each visited node is pointed at its grandparent.
			nodes_[n].parent = nodes_[nodes_[n].parent].parent;
			n = nodes_[n].parent;
		}
		return n;
	}

	void join(int32_t a, int32_t b)
	{
		a = root(a);
		b = root(b);
		if (a != b) {
			// The later root hangs under the earlier one.
			if (a < b)
				nodes_[b].parent = a;
			else
				nodes_[a].parent = b;
		}
	}

	int32_t number()
	{
		int32_t next = 0;
		// Roots are numbered in increasing order, so final labels follow the raster order of each
		// component's first pixel.
		for (int32_t i = 0; i < count_; ++i)
			if (nodes_[i].parent == i)
				nodes_[i].label = next++;
		return next;
	}

	int32_t component(int32_t n) { return nodes_[root(n)].label; }

private:
	bool grow()
	{
		// Half as much again; a capacity of 1 still grows.
		int64_t wanted = int64_t(capacity_) + capacity_ / 2;
		if (wanted <= capacity_)
			wanted = capacity_ + 1;
		if (wanted > 0x7fffffff)
			return false;
		label_node *bigger = static_cast<label_node *>(KSCAlloc(size_t(wanted), sizeof(label_node)));
		if (!bigger)
			return false;
		// Only the count_ used nodes are carried over.
		memcpy(bigger, nodes_, size_t(count_) * sizeof(label_node));
		KSFree(nodes_);
		nodes_ = bigger;
		capacity_ = int32_t(wanted);
		return true;
	}

	label_node *nodes_ = nullptr;
	int32_t capacity_;
	int32_t count_ = 0;
};

} // namespace

extern "C" {

void sobel_edge_detection(uint8_t *const *image, int width, int height, int16_t **edges)
{
	if (image)
		gradient(width, height, 1, 2, [image](int r, int c) { return int(image[r][c]); }, edges);
}

void scharr_edge_detection(uint8_t *const *image, int width, int height, int16_t **edges)
{
	if (image)
		gradient(width, height, 3, 10, [image](int r, int c) { return int(image[r][c]); }, edges);
}

void scharr_edge_detection_1d(const uint8_t *pixels, int width, int height, int16_t **edges)
{
	if (pixels)
		gradient(
			width, height, 3, 10, [pixels, width](int r, int c) { return int(pixels[size_t(r) * width + c]); },
			edges);
}

void dilated_3x3(const uint8_t *src, uint8_t *dst, int width, int height, int threshold)
{
	if (!src || !dst || width < 1 || height < 1)
		return;
	const size_t n = size_t(width) * size_t(height);
	uint8_t *copy = nullptr;
	if (src == dst) {
		// In place the clearing would wipe the source first.
		copy = static_cast<uint8_t *>(KSAlloc(n));
		if (!copy)
			return;
		memcpy(copy, src, n);
		src = copy;
	}
	// The output holds only 0 or 255; border pixels never seed a square and are set only as
	// neighbours of inner ones.
	memset(dst, 0, n);
	for (int y = 1; y < height - 1; ++y)
		for (int x = 1; x < width - 1; ++x)
			if (src[size_t(y) * width + x] >= threshold)
				for (int r = y - 1; r <= y + 1; ++r)
					memset(dst + size_t(r) * width + x - 1, 255, 3);
	KSFree(copy);
}

void erode_3x3(const uint8_t *src, uint8_t *dst, int width, int height, int threshold)
{
	if (!src || !dst || width < 1 || height < 1)
		return;
	// 0 where the 3 x 3 neighbourhood of an inner pixel below the threshold
	// reaches, 255 elsewhere.
	const size_t n = size_t(width) * size_t(height);
	uint8_t *below = static_cast<uint8_t *>(KSAlloc(n));
	if (!below)
		return;
	for (size_t i = 0; i < n; ++i)
		below[i] = src[i] < threshold ? 1 : 0;
	// A border pixel below the threshold thus stays 255 unless an inner pixel below it is its
	// neighbour.
	dilated_3x3(below, dst, width, height, 1);
	for (size_t i = 0; i < n; ++i)
		dst[i] = dst[i] == 255 ? 0 : 255;
	KSFree(below);
}

int connected(const uint8_t *pixels, int32_t *labels, int width, int height, int eight_neighbours, int capacity)
{
	if (!pixels || !labels || width < 1 || height < 1)
		return 0;
	// Labels hold provisional ids during the scan and are renumbered at the end.
	LabelForest forest(capacity);
	if (!forest.ok())
		return kOutOfMemory;
	auto at = [width](int y, int x) { return size_t(y) * width + x; };
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x) {
			const uint8_t p = pixels[at(y, x)];
			// d takes the label of the first equal neighbour, left first, then above (and
			// above-left with eight_neighbours); later equal neighbours are joined to it.
			int32_t d = -1;
			if (x > 0 && pixels[at(y, x - 1)] == p)
				d = labels[at(y, x - 1)];
			if (y > 0) {
				const int from = eight_neighbours && x > 0 ? x - 1 : x;
				for (int ux = from; ux <= x; ++ux)
					if (pixels[at(y - 1, ux)] == p) {
						if (d < 0)
							d = labels[at(y - 1, ux)];
						else
							forest.join(d, labels[at(y - 1, ux)]);
					}
			}
			// A failure mid-scan returns with labels left provisional.
			if (d < 0 && (d = forest.add()) < 0)
				return kOutOfMemory;
			labels[at(y, x)] = d;
			// The diagonal contact of the upper and the left pixel.
			if (eight_neighbours && x > 0 && y > 0 && pixels[at(y - 1, x)] == pixels[at(y, x - 1)])
				forest.join(labels[at(y - 1, x)], labels[at(y, x - 1)]);
		}
	const int32_t components = forest.number();
	const size_t n = size_t(width) * size_t(height);
	// Every label becomes its component number, 0 to components - 1.
	for (size_t i = 0; i < n; ++i)
		labels[i] = forest.component(labels[i]);
	return components;
}

void blob_img_filter(uint8_t *pixels, int width, int height, int min_size, uint8_t fill)
{
	if (!pixels || width < 1 || height < 1)
		return;
	const size_t n = size_t(width) * size_t(height);
	int32_t *labels = static_cast<int32_t *>(KSCAlloc(n, sizeof(int32_t)));
	if (!labels)
		return;
	// 8-neighbour labelling of every value, starting with room for 1000 labels; a failure returns
	// a count below 1 and leaves the pixels unchanged.
	const int components = connected(pixels, labels, width, height, 1, 1000);
	int32_t *sizes = components > 0 ? static_cast<int32_t *>(KSCAlloc(size_t(components) + 1, sizeof(int32_t)))
					: nullptr;
	if (sizes) {
		for (size_t i = 0; i < n; ++i)
			++sizes[labels[i]];
		for (size_t i = 0; i < n; ++i)
			if (pixels[i] != fill && sizes[labels[i]] < min_size)
				pixels[i] = fill;
	}
	KSFree(sizes);
	KSFree(labels);
}

} // extern "C"
