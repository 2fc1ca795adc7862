/* The sensor parameter sets of the match-on-host G3 families, by their
 * 1-based number in the catalogue. */
#ifndef COSAPI_FACTORY_MOHSENSORSETS_H
#define COSAPI_FACTORY_MOHSENSORSETS_H

#include "COSAPI/FingerprintAPI/MOHSensorSet.h"

namespace cosapi {

/* False for a number without a set. */
bool mohSensorSet(unsigned number, MOHSensorSet &out);

} /* namespace cosapi */

#endif
