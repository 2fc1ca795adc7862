// Weight tables of the image-to-image networks (wet to normal, heavy to
// light, super resolution): 1113 values each (three 5 x 5 convolutions,
// 1 -> 4 -> 8 -> 1), trained on generated pairs where their build switches
// are on (cmake/KvAlg.cmake); otherwise the table is a hand-built stand-in
// that passes the image through unchanged.
#ifndef ZEDI_G3_IMAGE_NET_TABLES_H
#define ZEDI_G3_IMAGE_NET_TABLES_H

#include "layers/MLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define G3_IMAGE_NET_WEIGHTS 1113

extern const ml_weight_table Mar15_w2n_5028_W2N_table;
extern const ml_weight_table Sep14_w2n_4031_W2N_table;
extern const ml_weight_table Jun01_w2n_1995_W2N_table;
extern const ml_weight_table Jul16_h2l_2499_H2L_table;
extern const ml_weight_table Sep14_h2l_1912_H2l_table;
extern const ml_weight_table Mar22_srz_e200_SRZ_table;
// The stand-in: output = input.
extern const ml_weight_table g3_image_net_pass_through;

enum g3_image_conversion {
	G3_WET_TO_NORMAL = 0,
	G3_HEAVY_TO_LIGHT = 1,
};

// The table a conversion uses on a sensor type.
const ml_weight_table *g3_image_net_table(int conversion, int sensor_type);

#ifdef __cplusplus
}
#endif

#endif
