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
			// The window's centre on the fingertip's rim: half of it is off the finger.
			p.shiftX = 0.86 * gen.master(finger).outlineRadiusX();
		if (kind == Kind::Wet) {
			// Water fills the valleys: dark, smeared, nearly flat.
			p.wetness = 1.0;
			p.pressure = 1.0;
			p.valleyGrey = 80.0;
			p.ridgeGrey = 40.0;
		}
		im = gen.impression(finger, p);
	}
	Generated g;
	g.kind = kind;
	g.name = std::string(kindName(kind)) + "/" + std::to_string(sensorType) + "/" + std::to_string(finger);
	g.width = im.width;
	g.height = im.height;
	g.pixels = std::move(im.pixels);
	return g;
}

} // namespace imagedetect_test
