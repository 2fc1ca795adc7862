/*
 * Builds the pass-through weight table at compile time and checks that every trained table matches
 * the network's size. Under build switches it picks trained or pass-through values for each
 * conversion, then exports one handle per table plus a lookup by conversion and sensor type.
 */
#include "G3ImageNetTables.h"

#include "weights/TableBuilder.h"

namespace {

// Centre taps of one channel through all three layers: output = input.
constexpr auto buildPassThrough()
{
	weights::TableBuilder<G3_IMAGE_NET_WEIGHTS> b;
	// Row-major index of the middle tap of a 5 x 5 kernel: row 2, column 2 gives 2*5+2 = 12.
	constexpr int kCentre5x5 = 12;
	auto c1 = b.conv(1, 4, 25);
	auto c2 = b.conv(4, 8, 25);
	auto c3 = b.conv(8, 1, 25);
	// Only channel 0 gets a centre weight of one in each layer, which carries that channel's pixel
	// through all three layers.
	b.tap(c1, 0, 0, kCentre5x5, weights::kOne);
	b.tap(c2, 0, 0, kCentre5x5, weights::kOne);
	b.tap(c3, 0, 0, kCentre5x5, weights::kOne);
	return b;
}

constexpr auto kPassThrough = buildPassThrough();
// The three layers must fill all 1113 slots, which as 32-bit values are 4452 bytes.
static_assert(kPassThrough.used() == G3_IMAGE_NET_WEIGHTS && G3_IMAGE_NET_WEIGHTS * 4 == 4452);

constexpr auto kPassThroughValues = kPassThrough.values();

// Tables trained on generated pairs of one impression with and without the
// condition (scripts/train.sh image); each conversion has its own switch.
#include "../training/generated/H2l29Trained.inc"
#include "../training/generated/H2l35Trained.inc"
#include "../training/generated/SrzTrained.inc"
#include "../training/generated/W2n29Trained.inc"
#include "../training/generated/W2n35Trained.inc"
#include "../training/generated/W2nOtherTrained.inc"

// The generated arrays are included and size-checked even when their switches are off, so a
// mismatched table fails the build either way.
static_assert(sizeof(kTrainedW2n29) == sizeof(kTrainedW2n35) && sizeof(kTrainedW2n35) == sizeof(kTrainedW2nOther) &&
		      sizeof(kTrainedW2nOther) == sizeof(kTrainedH2l29) && sizeof(kTrainedH2l29) == sizeof(kTrainedH2l35) &&
		      sizeof(kTrainedH2l35) == sizeof(kTrainedSrz) && sizeof(kTrainedSrz) == G3_IMAGE_NET_WEIGHTS * sizeof(int32_t),
	      "a trained image table does not fit the network");

#ifdef KVALG_TRAINED_WET_TO_NORMAL
constexpr const int32_t *kW2n29 = kTrainedW2n29;
constexpr const int32_t *kW2n35 = kTrainedW2n35;
constexpr const int32_t *kW2nOther = kTrainedW2nOther;
#else
// With the switch off, all three wet-to-normal sensor choices point at the same pass-through
// values.
constexpr const int32_t *kW2n29 = kPassThroughValues.data();
constexpr const int32_t *kW2n35 = kPassThroughValues.data();
constexpr const int32_t *kW2nOther = kPassThroughValues.data();
#endif
#ifdef KVALG_TRAINED_HEAVY_TO_LIGHT
constexpr const int32_t *kH2l29 = kTrainedH2l29;
constexpr const int32_t *kH2l35 = kTrainedH2l35;
#else
constexpr const int32_t *kH2l29 = kPassThroughValues.data();
constexpr const int32_t *kH2l35 = kPassThroughValues.data();
#endif
// Type 23 only; the generator has no type-23 window, so the table learns
// from the windows it has.
#ifdef KVALG_TRAINED_SUPER_RESOLUTION
constexpr const int32_t *kSrz = kTrainedSrz;
#else
constexpr const int32_t *kSrz = kPassThroughValues.data();
#endif

// Wraps a pointer to constexpr values of static storage with their count; only the pointer is
// stored.
constexpr ml_weight_table handle(const int32_t *v)
{
	return ml_weight_table{ v, G3_IMAGE_NET_WEIGHTS };
}

} // namespace

extern "C" {

const ml_weight_table Mar15_w2n_5028_W2N_table = handle(kW2n29);
const ml_weight_table Sep14_w2n_4031_W2N_table = handle(kW2n35);
const ml_weight_table Jun01_w2n_1995_W2N_table = handle(kW2nOther);
const ml_weight_table Jul16_h2l_2499_H2L_table = handle(kH2l29);
const ml_weight_table Sep14_h2l_1912_H2l_table = handle(kH2l35);
const ml_weight_table Mar22_srz_e200_SRZ_table = handle(kSrz);
const ml_weight_table g3_image_net_pass_through = handle(kPassThroughValues.data());

const ml_weight_table *g3_image_net_table(int conversion, int sensor_type)
{
	// Any conversion other than wet to normal takes the heavy-to-light branch; for example,
	// conversion 0 on type 23 gets the third wet-to-normal table.
	if (conversion == G3_WET_TO_NORMAL)
		return sensor_type == 29 ? &Mar15_w2n_5028_W2N_table
					 : (sensor_type == 35 ? &Sep14_w2n_4031_W2N_table : &Jun01_w2n_1995_W2N_table);
	// Every type but 35 shares type 29's heavy-to-light table.
	return sensor_type == 35 ? &Sep14_h2l_1912_H2l_table : &Jul16_h2l_2499_H2L_table;
}

} // extern "C"
