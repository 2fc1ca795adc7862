#include "G3ImageNetTables.h"

#include "weights/TableBuilder.h"

namespace {

// Centre taps of one channel through all three layers: output = input.
constexpr auto buildPassThrough()
{
	weights::TableBuilder<G3_IMAGE_NET_WEIGHTS> b;
	constexpr int kCentre5x5 = 12;
	auto c1 = b.conv(1, 4, 25);
	auto c2 = b.conv(4, 8, 25);
	auto c3 = b.conv(8, 1, 25);
	b.tap(c1, 0, 0, kCentre5x5, weights::kOne);
	b.tap(c2, 0, 0, kCentre5x5, weights::kOne);
	b.tap(c3, 0, 0, kCentre5x5, weights::kOne);
	return b;
}

constexpr auto kPassThrough = buildPassThrough();
static_assert(kPassThrough.used() == G3_IMAGE_NET_WEIGHTS && G3_IMAGE_NET_WEIGHTS * 4 == 4452);

// One copy per named table, so each can be replaced on its own.
constexpr auto kW2n29 = kPassThrough.values();
constexpr auto kW2n35 = kPassThrough.values();
constexpr auto kW2nOther = kPassThrough.values();
constexpr auto kH2l29 = kPassThrough.values();
constexpr auto kH2l35 = kPassThrough.values();
constexpr auto kSrz = kPassThrough.values();

constexpr ml_weight_table handle(const std::array<int32_t, G3_IMAGE_NET_WEIGHTS> &v)
{
	return ml_weight_table{ v.data(), v.size() };
}

} // namespace

extern "C" {

const ml_weight_table Mar15_w2n_5028_W2N_table = handle(kW2n29);
const ml_weight_table Sep14_w2n_4031_W2N_table = handle(kW2n35);
const ml_weight_table Jun01_w2n_1995_W2N_table = handle(kW2nOther);
const ml_weight_table Jul16_h2l_2499_H2L_table = handle(kH2l29);
const ml_weight_table Sep14_h2l_1912_H2l_table = handle(kH2l35);
const ml_weight_table Mar22_srz_e200_SRZ_table = handle(kSrz);

const ml_weight_table *g3_image_net_table(int conversion, int sensor_type)
{
	if (conversion == G3_WET_TO_NORMAL)
		return sensor_type == 29 ? &Mar15_w2n_5028_W2N_table
					 : (sensor_type == 35 ? &Sep14_w2n_4031_W2N_table : &Jun01_w2n_1995_W2N_table);
	// Every type but 35 shares type 29's heavy-to-light table.
	return sensor_type == 35 ? &Sep14_h2l_1912_H2l_table : &Jul16_h2l_2499_H2L_table;
}

} // extern "C"
