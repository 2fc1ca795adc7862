/*
 * Maps a sensor type to its fixed window size and canvas scale; any other type leaves *out
 * unchanged.
 */
#include "SensorWindow.h"

namespace kvfpgen {

bool SensorWindow::forType(int sensorType, SensorWindow* out)
{
	switch (sensorType) {
	case 19:
		*out = { 19, 57, 46, 1920.0 / 1024.0 };
		return true;
	case 29:
		*out = { 29, 120, 25, 1860.0 / 1024.0 };
		return true;
	default:
		return false;
	}
}

}  // namespace kvfpgen
