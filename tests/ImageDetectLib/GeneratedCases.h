// Sensor images made at test time by the seeded generator: blank, a finger
// over the whole window, a finger over half of it, and a wet finger.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FingerprintGenerator.h"

namespace imagedetect_test {

enum class Kind { Blank, Full, Half, Wet };

struct Generated {
	std::string name;
	Kind kind;
	int width = 0;
	int height = 0;
	std::vector<uint8_t> pixels;
};

inline const char *kindName(Kind k)
{
	switch (k) {
	case Kind::Blank:
		return "blank";
	case Kind::Full:
		return "full";
	case Kind::Half:
		return "half";
	case Kind::Wet:
		return "wet";
	}
	return "?";
}

// Finger `finger` of seed 18 on sensor type 19 (57 x 46) or 29 (120 x 25).
inline Generated generate(int sensorType, Kind kind, uint32_t finger)
{
	// One generator per sensor type keeps the last master finger, so callers
	// that take every kind of one finger before the next build each master once.
	static std::map<int, std::unique_ptr<kvfpgen::FingerprintGenerator>> generators;
	auto &slot = generators[sensorType];
	if (!slot)
		slot = std::make_unique<kvfpgen::FingerprintGenerator>(18, sensorType);
	kvfpgen::FingerprintGenerator &gen = *slot;
	kvfpgen::Impression im;
	{
		kvfpgen::ImpressionParams p;
		p.seed = 1000 + finger;
		// An empty sensor: background with the default sensor noise.
		p.fingerPresent = kind != Kind::Blank;
		p.pressure = 0.3;
		p.shiftY = sensorType == 29 ? 20.0 * (int(finger % 3) - 1) : 0.0;
		if (kind == Kind::Half)
			// The fingertip's rim a sixth of the window left of its centre:
			// about a third of the window lies on the finger.
			p.shiftX = 0.86 * gen.master(finger).outlineRadiusX() +
				   gen.window().width * gen.window().canvasPixelsPerSensorPixel / 6.0;
		im = gen.impression(finger, p);
	}
	if (kind == Kind::Wet) {
		// A pool of water (an ellipse over the left part of the window)
		// drowns the ridges: dark, with a sixteenth of their contrast left.
		const double cx = 0.4 * im.width, ax = 0.35 * im.width;
		const double cy = 0.5 * im.height, ay = 0.6 * im.height;
		for (int y = 0; y < im.height; ++y)
			for (int x = 0; x < im.width; ++x) {
				const double ex = (x - cx) / ax, ey = (y - cy) / ay;
				if (ex * ex + ey * ey >= 1.0)
					continue;
				uint8_t &v = im.pixels[size_t(y) * im.width + x];
				v = uint8_t(30 + (v > 30 ? (v - 30) / 16 : 0));
			}
	}
	Generated g;
	g.kind = kind;
	g.name = std::string(kindName(kind)) + "/" + std::to_string(sensorType) + "/" + std::to_string(finger);
	g.width = im.width;
	g.height = im.height;
	g.pixels = std::move(im.pixels);
	return g;
}

// The central width x height window of an image.
inline Generated crop(const Generated &g, int width, int height)
{
	Generated c = g;
	c.width = width;
	c.height = height;
	c.name += "/crop";
	c.pixels.resize(size_t(width) * height);
	const int left = (g.width - width) / 2, top = (g.height - height) / 2;
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
			c.pixels[size_t(y) * width + x] = g.pixels[size_t(top + y) * g.width + left + x];
	return c;
}

} // namespace imagedetect_test
