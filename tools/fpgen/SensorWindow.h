// The live windows of the two sensor families the generator serves, and how
// many master-canvas pixels one sensor pixel spans (the inverse of the
// extractor's resampling factor, so the extracted image comes back near
// the canvas's 500 dpi).
#pragma once

namespace kvfpgen {

struct SensorWindow {
	int sensorType;
	int width;
	int height;
	double canvasPixelsPerSensorPixel;

	// Type 19: 57 x 46; type 29: 120 x 25. Any other type: false.
	static bool forType(int sensorType, SensorWindow* out);
};

}  // namespace kvfpgen
