/* Test-only: rows that take precedence over the catalogue's, so that a test
 * can have the factory build a Core of its own for a device type. Not for
 * production code. */
#ifndef COSAPI_FACTORY_COSCORECATALOGUESEAM_H
#define COSAPI_FACTORY_COSCORECATALOGUESEAM_H

#include "COSAPI/Factory/COSCoreCatalogue.h"

namespace cosapi {
namespace seam {

/* A null maker removes the test row of that device type. */
void setCoreRow(_COSAPI_COSTYPE costype, CoreMaker make, const CoreArgs &args = CoreArgs());
void clearCoreRows();

} /* namespace seam */
} /* namespace cosapi */

#endif
