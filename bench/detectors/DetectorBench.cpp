// The image detectors with trained weight tables beside the hand-built
// stand-ins, on held-out labelled generated images of both module sensors
// (every image carries the contact and damage it was made with, so the
// truth is known without a detector):
//   - finger/background block classification (VGG_WEIGHT, VO613 VDM blocks,
//     and the residual network on the detector's own 32 x 32 blocks),
//     confusion matrices, and the block vote's finger/blank decision;
//   - VDM coverage (methods 8 and 9) against the true contact area, in
//     1/128 steps;
//   - the block-quality grades against the known degradation: rank
//     correlation, mean grade per condition, and how often blank, partial
//     and wet images are refused at the grading threshold;
//   - frames without a finger at every grey level (flat, tilted, banded,
//     fixed pattern; held-out seeds): the finger share or coverage each
//     entry reports, and the vote on clean fingers moved to darker sensor
//     levels.
//
//   DetectorBench [--seed S] [--count N]   (other arguments are ignored, so
//   scripts/bench.sh can pass its Google Benchmark filters)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DetectorBlockSums.h"
#include "FingerprintGenerator.h"
#include "GradingRule.h"
#include "VarietySet.h"
#include "base/G3Image.h"
#include "g3_img_normalize.h"
#include "detect/IDBlockClassifier.h"
#include "detect/IDVdmCoverage.h"
#include "models/BlockQualityModels.h"
#include "weights/ImageDetectWeights.h"
#include "weights/WeightTables.h"

namespace {

using kvfpgen::Condition;
using kvfpgen::LabelledImpression;

// One set of tables under test, one per detector entry; main builds two, and runSensor runs every
// measurement with each.
struct Candidate {
	const char *name;
	const ml_weight_table *finger, *vdmBlock, *vdm, *re528, *ro616, *crop, *rnFinger;
};

// Counts of truth against verdict, with finger as the positive class.
struct Confusion {
	long tp = 0, fn = 0, fp = 0, tn = 0;
	void add(bool truth, bool said)
	{
		(truth ? (said ? tp : fn) : (said ? fp : tn)) += 1;
	}
	// Share of verdicts that agree with the truth; 0 when nothing was added.
	double accuracy() const
	{
		const long n = tp + fn + fp + tn;
		return n ? double(tp + tn) / double(n) : 0.0;
	}
	void print(const char *what) const
	{
		std::printf("    %-34s finger->finger %6ld  finger->bg %6ld  bg->finger %6ld  bg->bg %6ld  accuracy %6.2f %%\n",
			    what, tp, fn, fp, tn, 100.0 * accuracy());
	}
};

// Mean of a side x side square of an 8-bit map, scaled to 0..1; the caller keeps the square inside
// the map. An all-255 square gives 1.0.
double meanOver(const std::vector<uint8_t> &map, int width, int x, int y, int side)
{
	double s = 0;
	for (int j = 0; j < side; ++j)
		for (int i = 0; i < side; ++i)
			s += map[size_t(y + j) * size_t(width) + size_t(x + i)];
	return s / (255.0 * side * side);
}

// Share of the whole window in contact, 0..1, from the contact map's mean.
double contactShare(const LabelledImpression &im)
{
	double s = 0;
	for (uint8_t c : im.maps.contact)
		s += c;
	return s / (255.0 * double(im.maps.contact.size()));
}

// Zero-based ranks, with ties given the mean of their sorted positions: the values 5, 3, 5 get the
// ranks 1.5, 0, 1.5.
std::vector<double> ranks(const std::vector<double> &v)
{
	std::vector<size_t> idx(v.size());
	for (size_t i = 0; i < idx.size(); ++i)
		idx[i] = i;
	std::sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return v[a] < v[b]; });
	std::vector<double> r(v.size());
	for (size_t i = 0; i < idx.size();) {
		size_t j = i;
		// j extends the run of values equal to the one at position i in sorted order.
		while (j + 1 < idx.size() && v[idx[j + 1]] == v[idx[i]])
			++j;
		for (size_t k = i; k <= j; ++k)
			r[idx[k]] = (double(i) + double(j)) / 2.0;
		i = j + 1;
	}
	return r;
}

// Spearman's rank correlation, computed as the Pearson correlation of the tied ranks; 0 when
// either side is constant.
double spearman(const std::vector<double> &a, const std::vector<double> &b)
{
	const std::vector<double> ra = ranks(a), rb = ranks(b);
	const double n = double(a.size());
	double ma = 0, mb = 0;
	for (size_t i = 0; i < ra.size(); ++i) {
		ma += ra[i];
		mb += rb[i];
	}
	ma /= n;
	mb /= n;
	double sab = 0, saa = 0, sbb = 0;
	for (size_t i = 0; i < ra.size(); ++i) {
		sab += (ra[i] - ma) * (rb[i] - mb);
		saa += (ra[i] - ma) * (ra[i] - ma);
		sbb += (rb[i] - mb) * (rb[i] - mb);
	}
	return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0.0;
}

// How much worse than clean an image is made: 0 clean .. 1 (blank: 1).
double degradation(const LabelledImpression &im)
{
	switch (im.condition) {
	case Condition::Clean:
		return 0.0;
	case Condition::Blank:
		return 1.0;
	default:
		// Other conditions are graded by their own severity.
		return im.severity;
	}
}

// 32 x 32 blocks halved to 16 x 16 as the block classifier hands them on.
void halve(const uint8_t *px, int width, int x, int y, int32_t out[256])
{
	for (int j = 0; j < 16; ++j)
		for (int i = 0; i < 16; ++i) {
			auto p = [&](int dx, int dy) { return int(px[size_t(y + 2 * j + dy) * size_t(width) + size_t(x + 2 * i + dx)]); };
			// Rounded mean of each 2 x 2 group: 10, 11, 12, 12 give (45 + 2) / 4 = 11.
			out[j * 16 + i] = (p(0, 0) + p(1, 0) + p(0, 1) + p(1, 1) + 2) / 4;
		}
}

// Copies a 16 x 16 block at (x, y) as it is, each pixel shifted right by shift; every caller here
// passes 0.
void plain(const uint8_t *px, int width, int x, int y, int shift, int32_t out[256])
{
	for (int j = 0; j < 16; ++j)
		for (int i = 0; i < 16; ++i)
			out[j * 16 + i] = px[size_t(y + j) * size_t(width) + size_t(x + i)] >> shift;
}

// Gates on the block's summed grey, scaled by factor to a 32 x 32 sum. 35840 and 225280 are 1024
// pixels at mean grey 35 and 220. A 16 x 16 block of mean 100 sums to 25600, and times 4 gives
// 102400, inside the gate.
bool inGate(const int32_t b[256], int factor)
{
	long s = 0;
	for (int i = 0; i < 256; ++i)
		s += b[i];
	s *= factor;  // the 32 x 32 block sum the product tests
	return s >= 35840 && s <= 225280;
}

// Quarters each grey level into 0..63, the input given to the VDM entries here.
std::vector<uint8_t> vdmLevels(const std::vector<uint8_t> &px)
{
	std::vector<uint8_t> v(px);
	for (uint8_t &p : v)
		p = uint8_t(p / 4);
	return v;
}

// The residual selector of the block detector over one image: each block it
// hands to the network (mean grey 35..220) against the contact under it.
void tallyResidual(const LabelledImpression &im, int W, int H, const ml_weight_table *table, Confusion &blocks)
{
	IDBlockInfo info;
	// A negative return leaves the image out of the tally.
	if (vgg_finger_detect(im.image.pixels.data(), W, H, 5, 3, 0, table, 1, &info) < 0)
		return;
	const std::vector<long> grey = detectorBlockSums(im.image.pixels, W, H);
	const std::vector<long> contact = detectorBlockSums(im.maps.contact, W, H);
	// Verdicts and block sums are paired by index, bounded by info.count. A block counts as finger
	// when its contact sum reaches half of 1024 pixels at 255.
	for (size_t b = 0; b < grey.size() && b < size_t(info.count); ++b)
		if (grey[b] >= 35840 && grey[b] <= 225280)
			blocks.add(double(contact[b]) / (255.0 * 1024.0) >= 0.5, info.verdicts[b] != 0);
}

// The share of the quality entries, with the candidate's table: the central
// 108 x 21 window (type 29), and the 5/7 resampled image's block grid.
int cropShare(const std::vector<uint8_t> &px, int W, int H, const ml_weight_table *table)
{
	// -1 is left out by NoFingerRow::add.
	if (W < 108 || H < 21)
		return -1;
	std::vector<uint8_t> crop(108 * 21);
	const int left = (W - 108) / 2, top = (H - 21) / 2;
	// Same centring as the grading rule: a 120 x 25 frame is read from column 6, row 2.
	for (int y = 0; y < 21; ++y)
		std::memcpy(&crop[size_t(y) * 108], &px[size_t(top + y) * size_t(W) + size_t(left)], 108);
	ml_blocks_result rec;
	MLfinger_detect_three_type_616_16(crop.data(), 108, 21, 7, 2, table, &rec);
	return rec.percentage;
}

int resampledShare(const std::vector<uint8_t> &px, int W, int H, const ml_weight_table *table)
{
	// 5/7 of the source size in 1/1024 fixed point, rounded. W = 120 gives 614400 / 7 = 87771, and
	// (87771 + 512) >> 10 = 86. H = 25 gives 18.
	const int w2 = int(((int64_t(5120) * W / 7) + 512) >> 10), h2 = int(((int64_t(5120) * H / 7) + 512) >> 10);
	uint8_t **r = resample_image(px.data(), W, H, w2, h2);
	if (!r)
		return -1;
	// The pixels are copied out, reading w2 * h2 bytes from r[0], before G3FreeImage releases the
	// image.
	std::vector<uint8_t> d(r[0], r[0] + size_t(w2) * size_t(h2));
	G3FreeImage(r);
	ml_blocks_result rec;
	// The grid has w2 / 16 + 1 by h2 / 16 + 1 blocks, so 86 x 18 gives 6 x 2.
	MLfinger_detect_three_type_616_16(d.data(), w2, h2, w2 / 16 + 1, h2 / 16 + 1, table, &rec);
	return rec.percentage;
}

// What one entry reports over the empty frames: mean, worst (and where),
// and how many frames exceed 10 %.
struct NoFingerRow {
	double sum = 0;
	long n = 0, over = 0;
	int worst = -1, worstGrey = 0;
	const char *worstKind = "";
	void add(int share, int grey, const char *kind)
	{
		// A negative share means the entry could not take the frame, and the frame is left out of
		// every figure.
		if (share < 0)
			return;
		sum += share;
		++n;
		over += share > 10;
		// Ties keep the earlier frame as the worst.
		if (share > worst) {
			worst = share;
			worstGrey = grey;
			worstKind = kind;
		}
	}
	void print(const char *what) const
	{
		if (!n)
			return;
		std::printf("    %-40s mean %6.2f %%  worst %3d %% (grey %3d, %-8s)  above 10 %%: %6.2f %% of %ld\n", what,
			    sum / double(n), worst, worstGrey, worstKind, 100.0 * double(over) / double(n), n);
	}
};

// Frames without a finger at every grey level, each entry's share.
void runNoFinger(int type, uint64_t seed, const Candidate &c)
{
	// Seeded at kHeldOutSeedBase + seed, apart from the seed of the labelled set's generator in
	// runSensor.
	kvfpgen::FingerprintGenerator gen(kvfpgen::VarietySet::kHeldOutSeedBase + seed, type);
	const int W = gen.window().width, H = gen.window().height;
	NoFingerRow vote, residual, m8plain, m8levels, m9plain, m9levels, crop, resampled;
	uint32_t index = 0;
	// 86 grey levels (0, 3, .., 255), times each empty kind, times 2 repeats; index gives every
	// frame its own draw.
	for (int grey = 0; grey <= 255; grey += 3)
		for (int k = 0; k < kvfpgen::kEmptyKindCount; ++k)
			for (int rep = 0; rep < 2; ++rep) {
				const auto kind = kvfpgen::EmptyKind(k);
				const char *name = kvfpgen::EmptyFrame::name(kind);
				const std::vector<uint8_t> px = gen.empty(index++, kind, grey).image.pixels;
				IDBlockInfo info;
				vgg_finger_detect(px.data(), W, H, 5, 3, 0, c.finger, 0, &info);
				vote.add(info.percentage, grey, name);
				vgg_finger_detect(px.data(), W, H, 5, 3, 0, c.rnFinger, 1, &info);
				residual.add(info.percentage, grey, name);
				const std::vector<uint8_t> levels = vdmLevels(px);
				// Methods 8 and 9 each run on the raw grey and on the quartered levels, and each
				// input is reported as its own row.
				m8plain.add(IP613_check_vdm_coverage_weights(px.data(), W, H, 10, 10, c.vdmBlock), grey, name);
				m8levels.add(IP613_check_vdm_coverage_weights(levels.data(), W, H, 10, 10, c.vdmBlock), grey, name);
				int32_t cov = -1;
				// Method 9 is called only on 120 x 25 windows, and only a zero return is tallied.
				// Other sizes leave the row empty, and print skips it.
				if (W == 120 && H == 25 && IPml_vdm_RE528(px.data(), W, H, c.vdm, &cov) == 0)
					m9plain.add(cov, grey, name);
				if (W == 120 && H == 25 && IPml_vdm_RE528(levels.data(), W, H, c.vdm, &cov) == 0)
					m9levels.add(cov, grey, name);
				crop.add(cropShare(px, W, H, c.crop), grey, name);
				// Both quality shares use the candidate's crop table.
				resampled.add(resampledShare(px, W, H, c.crop), grey, name);
			}
	std::printf("    no-finger frames, grey 0..255 (step 3) x flat/gradient/banding/pattern x 2, seed %llu:\n",
		    static_cast<unsigned long long>(kvfpgen::VarietySet::kHeldOutSeedBase + seed));
	vote.print("5 x 3 vote share (VGG_WEIGHT)");
	residual.print("5 x 3 vote share (residual)");
	m8plain.print("VDM method 8, plain grey");
	m8levels.print("VDM method 8, VDM levels (grey / 4)");
	m9plain.print("VDM method 9, plain grey");
	m9levels.print("VDM method 9, VDM levels (grey / 4)");
	crop.print("quality share, central 108 x 21 crop");
	resampled.print("quality share, 5/7 resampled grid");
}

// grade and degr are paired per image for the rank correlation; byCondition keeps every grade,
// indexed by condition.
struct Grades {
	std::vector<double> grade, degr;
	std::vector<double> byCondition[kvfpgen::kConditionCount];
};

void runSensor(int type, uint64_t seed, int count, const Candidate (&cands)[2])
{
	// The labelled set is generated once and shared by both candidates, so their figures come from
	// the same images.
	kvfpgen::FingerprintGenerator gen(seed, type);
	std::vector<LabelledImpression> set;
	set.reserve(size_t(count));
	for (int i = 0; i < count; ++i)
		set.push_back(gen.labelled(uint32_t(i)));
	const int W = gen.window().width, H = gen.window().height;
	std::printf("\n== sensor type %d (%d x %d): %d held-out labelled images, seed %llu\n", type, W, H, count,
		    static_cast<unsigned long long>(seed));

	for (const Candidate &c : cands) {
		std::printf("  -- %s tables\n", c.name);
		// Finger/background blocks.
		Confusion halved, native, vdmBlocks, presence, residual, residualVote;
		for (const LabelledImpression &im : set) {
			const uint8_t *px = im.image.pixels.data();
			int32_t b[256];
			// The 32 x 32 scan needs at least 32 rows. Steps of 7 down and 12 across make the
			// blocks overlap.
			if (H >= 32) {
				for (int y = 0; y + 32 <= H; y += 7)
					for (int x = 0; x + 32 <= W; x += 12) {
						halve(px, W, x, y, b);
						// Halving keeps the mean, so the 256 values sum to a quarter of the 32 x
						// 32 total, hence factor 4. A block outside the gate counts as background.
						const bool said = inGate(b, 4) && MLvgg_is_finger_block(b, 0, c.finger) != 0;
						halved.add(meanOver(im.maps.contact, W, x, y, 32) >= 0.5, said);
					}
			}
			const std::vector<uint8_t> vdm = vdmLevels(im.image.pixels);
			for (int y = 0; y + 16 <= H; y += 9)
				for (int x = 0; x + 16 <= W; x += 8) {
					const bool truth = meanOver(im.maps.contact, W, x, y, 16) >= 0.5;
					plain(px, W, x, y, 0, b);
					// A native 16 x 16 block has a quarter of the pixels, so the factor is 4 here
					// too.
					native.add(truth, inGate(b, 4) && MLvgg_is_finger_block(b, 0, c.finger) != 0);
					plain(vdm.data(), W, x, y, 0, b);
					// VDM-level blocks go to the classifier without the gate.
					vdmBlocks.add(truth, MLvgg_is_finger_block(b, 0, c.vdmBlock) != 0);
				}
			tallyResidual(im, W, H, c.rnFinger, residual);
			// Only clean and blank images enter the presence votes, with clean as finger; only a
			// return of exactly 1 counts as a finger found.
			if (im.condition == Condition::Blank || im.condition == Condition::Clean) {
				presence.add(im.condition == Condition::Clean,
					     vgg_finger_detect(px, W, H, 5, 3, 0, c.finger, 0, nullptr) == 1);
				residualVote.add(im.condition == Condition::Clean,
						 vgg_finger_detect(px, W, H, 5, 3, 0, c.rnFinger, 1, nullptr) == 1);
			}
		}
		if (H >= 32)
			halved.print("VGG_WEIGHT, 32 x 32 halved blocks");
		native.print("VGG_WEIGHT, 16 x 16 blocks");
		vdmBlocks.print("VO613_VDM, 16 x 16 VDM blocks");
		presence.print("5 x 3 block vote, finger vs blank");
		residual.print("residual, 32 x 32 detector blocks");
		residualVote.print("residual 5 x 3 vote, finger/blank");

		// Clean fingers on a sensor whose frame sits darker: the vote must
		// still find them.
		{
			// darker[s][t]: s picks the grey shift, and t is 0 for the VGG vote and 1 for the
			// residual vote. Every image is a finger, so only tp and fn fill.
			Confusion darker[2][2];
			const int shifts[2] = { -40, -80 };
			for (const LabelledImpression &im : set) {
				if (im.condition != Condition::Clean)
					continue;
				for (int s = 0; s < 2; ++s) {
					std::vector<uint8_t> px(im.image.pixels);
					for (uint8_t &p : px)
						p = uint8_t(std::max(0, int(p) + shifts[s]));
					darker[s][0].add(true, vgg_finger_detect(px.data(), W, H, 5, 3, 0, c.finger, 0, nullptr) == 1);
					darker[s][1].add(true, vgg_finger_detect(px.data(), W, H, 5, 3, 0, c.rnFinger, 1, nullptr) == 1);
				}
			}
			darker[0][0].print("vote, clean fingers 40 grey darker");
			darker[1][0].print("vote, clean fingers 80 grey darker");
			darker[0][1].print("residual vote, clean 40 darker");
			darker[1][1].print("residual vote, clean 80 darker");
		}

		// VDM coverage against the true contact area.
		{
			std::vector<double> e8, e9;
			for (const LabelledImpression &im : set) {
				const std::vector<uint8_t> vdm = vdmLevels(im.image.pixels);
				// True contact area in 1/128 steps, the unit of both errors.
				const double area = contactShare(im) * 128.0;
				// Method 8 counts grid blocks: its truth is the share of the
				// grid's blocks that are finger, over the same divisor.
				int fingerBlocks = 0;
				// For 120 x 25 this visits y = 1 and x = 2, 12, .., 102: 11 blocks, the same 11
				// the grid divisor gives.
				for (int y = 1; y < H - 16; y += 10)
					for (int x = 2; x < W - 16; x += 10)
						fingerBlocks += meanOver(im.maps.contact, W, x, y, 16) >= 0.5;
				const int grid = ((H - 16) / 10 + 1) * ((W - 16) / 10 + 1);
				const int m8 = IP613_check_vdm_coverage_weights(vdm.data(), W, H, 10, 10, c.vdmBlock);
				// m8 * 1.28 treats method 8's return as percent on the /128 scale. A return of 50
				// against 5 of 11 finger blocks gives |64 - 58.18| = 5.82.
				e8.push_back(std::fabs(m8 * 1.28 - fingerBlocks * 128.0 / grid));
				if (W == 120 && H == 25) {
					int32_t cov = -1;
					if (IPml_vdm_RE528(vdm.data(), W, H, c.vdm, &cov) == 0)
						e9.push_back(std::fabs(cov * 1.28 - area));
				}
			}
			auto report = [](const char *what, std::vector<double> &e) {
				if (e.empty())
					return;
				// Sorted so that e[size * 9 / 10] is the 90th percentile: with 20 errors it is
				// index 18, the 19th smallest.
				std::sort(e.begin(), e.end());
				double mean = 0;
				long within = 0;
				for (double v : e) {
					mean += v;
					within += v <= 10.0;
				}
				std::printf("    %-34s mean error %6.2f/128  90th percentile %6.2f/128  within 10/128 %6.2f %%\n",
					    what, mean / double(e.size()), e[e.size() * 9 / 10], 100.0 * double(within) / double(e.size()));
			};
			report("VDM method 8 (grid blocks)", e8);
			report("VDM method 9 (regression, area)", e9);
		}

		// Quality grades.
		for (int g = 0; g < 2; ++g) {
			Grades gr;
			std::string name;
			long refused[kvfpgen::kConditionCount] = {}, seen[kvfpgen::kConditionCount] = {};
			for (const LabelledImpression &im : set) {
				const uint8_t *px = im.image.pixels.data();
				int grade = 0;
				bool refusedHere = false;
				if (g == 0) {
					name = type == 29 ? "central crop (RE528_RO616 table)" : "3 x 2 blocks (RE528 table)";
					const GradingRule::Grade gr2 =
						GradingRule::grade(type, px, W, H, type == 29 ? c.crop : c.re528, c.finger);
					grade = gr2.score;
					refusedHere = GradingRule::refuses(type, gr2);
				} else {
					name = "all blocks, four shares (RO616)";
					ml_blocks_result rec;
					grade = MLfinger_detect_three_type_616_16(px, W, H, W / 16 + 1, H / 16 + 1, c.ro616, &rec);
				}
				const int k = int(im.condition);
				gr.byCondition[k].push_back(grade);
				// Partial images count by how much of the window is left.
				const bool bad = im.condition == Condition::Blank ||
						 (im.condition == Condition::Partial && contactShare(im) < 0.5) ||
						 (im.condition == Condition::Wet && im.severity >= 0.5);
				// Refusal rates count only clean images and the bad cases; images in between are
				// graded but not counted.
				if (im.condition == Condition::Clean || bad) {
					++seen[k];
					refused[k] += refusedHere;
				}
				// Partial images stay out of the rank correlation but still enter the
				// per-condition means.
				if (im.condition != Condition::Partial) {
					gr.grade.push_back(grade);
					// Negated, so a positive correlation means grades fall as degradation rises.
					gr.degr.push_back(-degradation(im));
				}
			}
			std::printf("    grade %-28s rank correlation with -degradation %6.3f\n", name.c_str(),
				    spearman(gr.grade, gr.degr));
			std::printf("      mean grade:");
			for (int k = 0; k < kvfpgen::kConditionCount; ++k) {
				if (gr.byCondition[k].empty())
					continue;
				double m = 0;
				for (double v : gr.byCondition[k])
					m += v;
				std::printf(" %s %.1f", kvfpgen::ConditionSampler::name(Condition(k)),
					    m / double(gr.byCondition[k].size()));
			}
			std::printf("\n");
			// Refusal rates are printed for the grading-rule pass only; a condition never seen
			// reports 0.
			if (g == 0) {
				auto rate = [&](Condition k) {
					return seen[int(k)] ? 100.0 * double(refused[int(k)]) / double(seen[int(k)]) : 0.0;
				};
				std::printf("      refused (score < %d or under half on the finger): blank %.1f %%, partial (<50 %% contact) %.1f %%, wet (severity >= 0.5) "
					    "%.1f %%, clean %.1f %%\n",
					    GradingRule::threshold(type), rate(Condition::Blank), rate(Condition::Partial),
					    rate(Condition::Wet), rate(Condition::Clean));
			}
		}
		runNoFinger(type, seed, c);
	}
}

} // namespace

int main(int argc, char **argv)
{
	uint64_t seed = 7001;
	int count = 600;
	// Each flag takes the next argument. A flag in last position and any unknown argument are
	// ignored. --seed parses with base 0, so a 0x prefix is read as hex.
	for (int i = 1; i + 1 < argc; ++i) {
		if (std::strcmp(argv[i], "--seed") == 0)
			seed = std::strtoull(argv[++i], nullptr, 0);
		else if (std::strcmp(argv[i], "--count") == 0)
			count = std::atoi(argv[++i]);
	}
	// At least one image per sensor.
	if (count < 1)
		count = 1;
	const Candidate cands[2] = {
		{ "stand-in", &imagedetect::kStandInFingerBlock, &imagedetect::kStandInVdmBlock,
		  &imagedetect::kStandInVdmCoverage, &weights::kStandInBlockQtyRE528, &weights::kStandInBlockQtyRO616,
		  &weights::kStandInBlockQtyRE528RO616, &imagedetect::kStandInRnFingerBlock },
		{ "trained", &imagedetect::kTrainedFingerBlockTable, &imagedetect::kTrainedVdmBlockTable,
		  &imagedetect::kTrainedVdmCoverageTable, &weights::kTrainedBlockQtyRE528Table,
		  &weights::kTrainedBlockQtyRO616Table, &weights::kTrainedBlockQtyRE528RO616Table,
		  &imagedetect::kTrainedRnFingerBlockTable },
	};
	std::printf("Detectors on held-out labelled generated images (trained tables beside the stand-ins)\n");
	runSensor(19, seed, count, cands);
	// Type 29 gets seed + 1, so the two sensors draw different sets.
	runSensor(29, seed + 1, count, cands);
	return 0;
}
