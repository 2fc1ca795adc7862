/*
 * Two variations are equal only when every field matches. A variation is nominal exactly when it
 * equals a default-constructed one, so a change to any single field makes it non-nominal.
 */
#include "MasterVariation.h"

namespace kvfpgen {

bool MasterVariation::nominal() const
{
	return *this == MasterVariation {};
}

bool MasterVariation::operator==(const MasterVariation& o) const
{
	return otherOrientationFamily == o.otherOrientationFamily && orientationWarp == o.orientationWarp &&
	       method == o.method && periodLow == o.periodLow && periodHigh == o.periodHigh &&
	       periodSpread == o.periodSpread && widthBias == o.widthBias;
}

}  // namespace kvfpgen
