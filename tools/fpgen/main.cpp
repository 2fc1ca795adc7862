// kvfpgen: writes generated fingerprint images for the training and
// benchmark scripts and for looking at.
//   kvfpgen set    --type T --seed S --fingers N --impressions M -o FILE
//                  [--first-finger F] [--spread P] [--rotation D]
//   kvfpgen image  --type T --seed S --finger F --impression I -o FILE.pgm
//   kvfpgen master --seed S --finger F -o FILE.pgm
//   kvfpgen labelled --type T --seed S --count N -o FILE [--first I]
//                  [--condition NAME --severity X]
//   kvfpgen empty  --type T --seed S --count N -o FILE [--first I]
//                  [--kind flat|gradient|banding|pattern] [--grey G] [--held-out 1]
//   kvfpgen variety --type T --seed S --fingers N --nominal E --probes P -o FILE
//                  (--condition NAME | --factors LIST) [--held-out 1]
//   kvfpgen pairs  --type T --seed S --count N --kind wet|heavy|resolution -o FILE
//                  [--held-out 1]
//   kvfpgen points --type T --seed S --fingers N --pairs P --points K -o FILE
//                  [--first-finger F] [--rotation D] [--distortion X] [--conditions 0|1]
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FingerprintGenerator.h"
#include "ImageSetFile.h"
#include "PointsFile.h"
#include "Rng.h"
#include "VarietySet.h"

using namespace kvfpgen;

namespace {

// Prints the command summary and returns 2, the exit code used for command-line errors.
int usage()
{
	std::fprintf(stderr,
	    "usage: kvfpgen set --type 19|29 --seed S --fingers N --impressions M -o FILE\n"
	    "                   [--first-finger F] [--spread PIXELS] [--rotation DEGREES]\n"
	    "       kvfpgen image --type 19|29 --seed S --finger F --impression I -o FILE.pgm\n"
	    "       kvfpgen master --seed S --finger F -o FILE.pgm\n"
	    "       kvfpgen labelled --type 19|29 --seed S --count N -o FILE [--first I]\n"
	    "                   [--condition clean|dry|wet|heavy|light|scar|smudge|noisy|partial|blank\n"
	    "                    --severity 0..1]\n"
	    "       kvfpgen empty --type 19|29 --seed S --count N -o FILE [--first I]\n"
	    "                   [--kind flat|gradient|banding|pattern] [--grey 0..255] [--held-out 0|1]\n"
	    "                   (labelled frames without a finger; grey and kind drawn per frame\n"
	    "                    unless given)\n"
	    "       kvfpgen variety --type 19|29 --seed S --fingers N --nominal E --probes P -o FILE\n"
	    "                   (--condition nominal|rotation|overlap|dry|wet|noise|distortion|mixed\n"
	    "                    | --factors NAME[,NAME..]|all|mixed | --factor NAME) [--held-out 0|1]\n"
	    "       kvfpgen pairs --type 19|29 --seed S --count N --kind wet|heavy|resolution -o FILE\n"
	    "                   [--held-out 0|1]\n"
	    "       image and master also take --factors or --condition (and --held-out).\n"
	    "Factors: orientation warp render period width (the finger), rotation overlap contact\n"
	    "distortion dry wet pressure scar pattern noise shading (the probe). Held-out sets use\n"
	    "the seeds from 1000000 up, which plain sets refuse.\n"
	    "       kvfpgen points --type 19|29 --seed S --fingers N --pairs P --points K -o FILE\n"
	    "                   [--first-finger F] [--rotation DEGREES] [--distortion PIXELS]\n"
	    "                   [--conditions 0|1]\n");
	return 2;
}

// Reads argv[2] onward as option/value pairs; an option without a value or a key not starting with
// '-' fails, and a repeated option keeps its last value.
bool parseArgs(int argc, char** argv, std::map<std::string, std::string>* args)
{
	for (int i = 2; i < argc; i += 2) {
		if (i + 1 >= argc || std::strncmp(argv[i], "-", 1) != 0) {
			return false;
		}
		(*args)[argv[i]] = argv[i + 1];
	}
	return true;
}

// A missing key gives the fallback. Otherwise strtoull with base 0 reads "0x10" as 16 and "010" as
// 8; a bad or trailing character clears *ok but the partial value is still returned, and callers
// discard it by checking ok once after all reads.
uint64_t number(const std::map<std::string, std::string>& args, const char* key, uint64_t fallback, bool* ok)
{
	auto it = args.find(key);
	if (it == args.end()) {
		return fallback;
	}
	char* end = nullptr;
	unsigned long long v = std::strtoull(it->second.c_str(), &end, 0);
	if (end == it->second.c_str() || *end != '\0') {
		*ok = false;
	}
	return v;
}

// Same contract as number, for floating-point values through strtod.
double real(const std::map<std::string, std::string>& args, const char* key, double fallback, bool* ok)
{
	auto it = args.find(key);
	if (it == args.end()) {
		return fallback;
	}
	char* end = nullptr;
	double v = std::strtod(it->second.c_str(), &end);
	if (end == it->second.c_str() || *end != '\0') {
		*ok = false;
	}
	return v;
}

// Writes `head` and then record 0 .. count-1 as `record` makes them.
int writeFile(const std::string& path, const std::vector<uint8_t>& head, uint32_t count,
    const std::function<std::vector<uint8_t>(uint32_t)>& record)
{
	// The unique_ptr closes the file on every return path.
	std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
	if (!f) {
		std::perror(path.c_str());
		return 1;
	}
	// Writing stops at the first short write, and record is not called for the records after it.
	bool written = std::fwrite(head.data(), 1, head.size(), f.get()) == head.size();
	for (uint32_t i = 0; i < count && written; ++i) {
		const std::vector<uint8_t> rec = record(i);
		written = std::fwrite(rec.data(), 1, rec.size(), f.get()) == rec.size();
	}
	if (!written) {
		std::fprintf(stderr, "kvfpgen: cannot write %s\n", path.c_str());
		return 1;
	}
	return 0;
}

// Fills the image-set header from the sensor window and the set's shape; callers pass the
// effective seed when it differs from the one given.
ImageSetHeader headerFor(const SensorWindow& window, int type, uint64_t seed, uint32_t fingers, uint32_t impressions)
{
	ImageSetHeader header;
	header.sensorType = static_cast<uint32_t>(type);
	header.width = static_cast<uint32_t>(window.width);
	header.height = static_cast<uint32_t>(window.height);
	header.fingers = fingers;
	header.impressions = impressions;
	header.seed = seed;
	return header;
}

int writeSet(const std::map<std::string, std::string>& args, const std::string& path)
{
	bool ok = true;
	int type = static_cast<int>(number(args, "--type", 29, &ok));
	uint64_t seed = number(args, "--seed", 1, &ok);
	uint32_t fingers = static_cast<uint32_t>(number(args, "--fingers", 10, &ok));
	uint32_t impressions = static_cast<uint32_t>(number(args, "--impressions", 8, &ok));
	uint32_t first = static_cast<uint32_t>(number(args, "--first-finger", 0, &ok));
	double spread = real(args, "--spread", 24.0, &ok);
	double rotation = real(args, "--rotation", 15.0, &ok);
	// Every option is read before this single check, so any malformed value or a zero count prints
	// usage.
	if (!ok || fingers == 0 || impressions == 0) {
		return usage();
	}
	FingerprintGenerator gen(seed, type);
	// Record i is finger first + i / impressions, impression i % impressions: with 8 impressions,
	// record 19 is finger first + 2, impression 3.
	return writeFile(path, ImageSetFile::encodeHeader(headerFor(gen.window(), type, seed, fingers, impressions)),
	    fingers * impressions, [&](uint32_t i) {
		    return gen.impression(first + i / impressions, i % impressions, spread, rotation).pixels;
	    });
}

// The factors that --condition or --factors name (none: nominal). False for
// an unknown name or both options at once.
bool variation(const std::map<std::string, std::string>& args, FactorMask* mask, bool* mixed)
{
	*mask = 0;
	*mixed = false;
	// --factor is a one-name alias of --factors; giving both, or either one with --condition, is
	// refused.
	auto c = args.find("--condition");
	auto f = args.find("--factors");
	const auto single = args.find("--factor");
	if (single != args.end()) {
		if (f != args.end()) {
			return false;
		}
		f = single;
	}
	if (c != args.end() && f != args.end()) {
		return false;
	}
	// A condition names a fixed set and a list is parsed; with neither option the mask stays 0 and
	// mixed false, which is nominal.
	if (c != args.end()) {
		return VariationFactors::condition(c->second, mask, mixed);
	}
	if (f != args.end()) {
		return VariationFactors::parse(f->second, mask, mixed);
	}
	return true;
}

// Per finger: `nominal` enrolment impressions, then `probes` with variety.
int writeVariety(const std::map<std::string, std::string>& args, const std::string& path)
{
	bool ok = true;
	int type = static_cast<int>(number(args, "--type", 29, &ok));
	uint64_t seed = number(args, "--seed", 1, &ok);
	uint32_t fingers = static_cast<uint32_t>(number(args, "--fingers", 10, &ok));
	uint32_t nominal = static_cast<uint32_t>(number(args, "--nominal", 24, &ok));
	uint32_t probes = static_cast<uint32_t>(number(args, "--probes", 4, &ok));
	// Any non-zero value selects a held-out set.
	bool heldOut = number(args, "--held-out", 0, &ok) != 0;
	FactorMask mask = 0;
	bool mixed = false;
	ok = ok && variation(args, &mask, &mixed);
	// Only nominal + probes must be non-zero; nominal may be 0, which makes every impression a
	// probe.
	if (!ok || fingers == 0 || nominal + probes == 0) {
		return usage();
	}
	// Throws std::invalid_argument for a seed in the wrong range; main's handler reports it and
	// returns 1.
	VarietySet set(seed, type, mask, mixed, heldOut, nominal);
	const uint32_t per = nominal + probes;
	// The header records set.seed(), the effective seed, so a held-out file shows 1000000 + S.
	// Record i is finger i / per, impression i % per: with nominal 24 and probes 4, record 30 is
	// finger 1, impression 2, a nominal one.
	return writeFile(path, ImageSetFile::encodeHeader(headerFor(set.window(), type, set.seed(), fingers, per)),
	    fingers * per,
	    [&](uint32_t i) { return set.impression(i / per, i % per).pixels; });
}

// Pairs for image networks: each "finger" of the set is one pair,
// impression 0 without the condition and impression 1 with it.
int writePairs(const std::map<std::string, std::string>& args, const std::string& path)
{
	bool ok = true;
	int type = static_cast<int>(number(args, "--type", 29, &ok));
	uint64_t seed = number(args, "--seed", 1, &ok);
	uint32_t count = static_cast<uint32_t>(number(args, "--count", 100, &ok));
	bool heldOut = number(args, "--held-out", 0, &ok) != 0;
	PairKind kind = PairKind::Wet;
	auto k = args.find("--kind");
	// --kind is required here; a missing or unknown kind prints usage.
	ok = ok && k != args.end() && VarietySet::pairKind(k->second.c_str(), &kind);
	if (!ok || count == 0) {
		return usage();
	}
	// Mask 0 with mixed true makes each pair's finger get a random master mix; nominal 0 has no
	// effect because pair never asks for probe factors.
	VarietySet set(seed, type, 0, true, heldOut, 0);
	// Holds the last pair between the two records that write it, which relies on writeFile asking
	// for records in order 0, 1, 2 and so on.
	std::pair<Impression, Impression> current;
	// The header describes count fingers of two impressions each, one pair per finger.
	return writeFile(path, ImageSetFile::encodeHeader(headerFor(set.window(), type, set.seed(), count, 2)), count * 2, [&](uint32_t i) {
		// An even record builds pair i / 2 and writes its first image; the next odd record writes
		// the cached second, e.g. records 4 and 5 are pair 2.
		if (i % 2 == 0) {
			current = set.pair(i / 2, kind);
			return current.first.pixels;
		}
		return current.second.pixels;
	});
}

// Pairs of impressions of one finger with corresponding points, for the
// descriptor (see PointsFile.h).
int writePoints(const std::map<std::string, std::string>& args, const std::string& path)
{
	bool ok = true;
	PointsRequest r;
	r.type = static_cast<int>(number(args, "--type", 29, &ok));
	r.seed = number(args, "--seed", 1, &ok);
	r.firstFinger = static_cast<uint32_t>(number(args, "--first-finger", 0, &ok));
	r.fingers = static_cast<uint32_t>(number(args, "--fingers", 10, &ok));
	r.pairsPerFinger = static_cast<uint32_t>(number(args, "--pairs", 4, &ok));
	r.points = static_cast<uint32_t>(number(args, "--points", 32, &ok));
	r.settings.maxRotationDeg = real(args, "--rotation", 35.0, &ok);
	r.settings.maxDistortion = real(args, "--distortion", 6.0, &ok);
	r.settings.conditions = number(args, "--conditions", 1, &ok) != 0;
	// Zero fingers, pairs or points is a usage error.
	if (!ok || r.fingers == 0 || r.pairsPerFinger == 0 || r.points == 0) {
		return usage();
	}
	FingerprintGenerator gen(r.seed, r.type);
	// Record i is pair i % pairsPerFinger of finger firstFinger + i / pairsPerFinger, made with
	// r.points points.
	return writeFile(path, PointsFile::encodeHeader(r, gen.window()), r.fingers * r.pairsPerFinger, [&](uint32_t i) {
		return PointsFile::encodeRecord(CorrespondingPoints::make(gen, r.firstFinger + i / r.pairsPerFinger,
		    i % r.pairsPerFinger, static_cast<int>(r.points), r.settings));
	});
}

// Labelled images (see ImageSetFile.h); all conditions in the training mix,
// or one condition at one severity.
int writeLabelled(const std::map<std::string, std::string>& args, const std::string& path)
{
	bool ok = true;
	int type = static_cast<int>(number(args, "--type", 29, &ok));
	uint64_t seed = number(args, "--seed", 1, &ok);
	uint32_t count = static_cast<uint32_t>(number(args, "--count", 100, &ok));
	uint32_t first = static_cast<uint32_t>(number(args, "--first", 0, &ok));
	double severity = real(args, "--severity", 0.5, &ok);
	// -1 means no condition was given: records use the generator's own mix and --severity is
	// ignored.
	int condition = -1;
	auto it = args.find("--condition");
	if (it != args.end()) {
		// Compares against every condition's name; an unknown name leaves condition at -1 and
		// fails the ok check below.
		for (int c = 0; c < kConditionCount; ++c) {
			if (it->second == ConditionSampler::name(static_cast<Condition>(c))) {
				condition = c;
			}
		}
		ok = ok && condition >= 0;
	}
	if (!ok || count == 0) {
		return usage();
	}
	FingerprintGenerator gen(seed, type);
	// The header describes count fingers with one image each; record i is labelled image first +
	// i.
	return writeFile(path, ImageSetFile::encodeLabelledHeader(headerFor(gen.window(), type, seed, count, 1)), count,
	    [&](uint32_t i) {
		    return ImageSetFile::encodeLabelledRecord(condition < 0 ? gen.labelled(first + i)
		                                                            : gen.labelled(first + i,
		                                                                  static_cast<Condition>(condition), severity));
	    });
}

// Labelled empty frames (condition "empty"): each frame's grey level and
// kind drawn from the seed unless given.
int writeEmpty(const std::map<std::string, std::string>& args, const std::string& path)
{
	bool ok = true;
	int type = static_cast<int>(number(args, "--type", 29, &ok));
	uint64_t seed = number(args, "--seed", 1, &ok);
	uint32_t count = static_cast<uint32_t>(number(args, "--count", 100, &ok));
	uint32_t first = static_cast<uint32_t>(number(args, "--first", 0, &ok));
	const bool heldOut = number(args, "--held-out", 0, &ok) != 0;
	// -1 marks grey as not given; a given --grey outside 0..255 is rejected below.
	const double grey = real(args, "--grey", -1.0, &ok);
	int kind = -1;
	auto it = args.find("--kind");
	if (it != args.end()) {
		for (int k = 0; k < kEmptyKindCount; ++k) {
			if (it->second == EmptyFrame::name(static_cast<EmptyKind>(k))) {
				kind = k;
			}
		}
		ok = ok && kind >= 0;
	}
	if (!ok || count == 0 || (args.count("--grey") != 0 && (grey < 0.0 || grey > 255.0))) {
		return usage();
	}
	// Held-out frames come from the seeds that training sets refuse.
	uint64_t effective = 0;
	// Any non-zero --held-out moves the seed to 1000000 + S; a training seed at or above that, or
	// one that would overflow, ends with exit code 2 here instead of reaching main's handler.
	try {
		effective = VarietySet::effectiveSeed(seed, heldOut);
	} catch (const std::invalid_argument& e) {
		std::fprintf(stderr, "kvfpgen: %s\n", e.what());
		return 2;
	}
	FingerprintGenerator gen(effective, type);
	return writeFile(path, ImageSetFile::encodeLabelledHeader(headerFor(gen.window(), type, effective, count, 1)),
	    count, [&](uint32_t i) {
		    // One stream per frame, keyed only by the effective seed and the absolute frame number
		    // first + i, so a frame's grey and kind do not depend on how --first and --count split
		    // the range.
		    Rng rng(Rng::derive(effective, 0x656D70747964ull, first + i));
		    // The draws come in a fixed order, grey first when it is not given and then kind, so
		    // giving --grey changes which draw picks the kind.
		    const double g = grey >= 0.0 ? grey : rng.uniform(0.0, 256.0);
		    const auto k = static_cast<EmptyKind>(kind >= 0 ? static_cast<uint32_t>(kind) : rng.below(kEmptyKindCount));
		    // uniform(0, 256) can return values above 255, so the drawn grey is capped at 255.
		    return ImageSetFile::encodeLabelledRecord(gen.empty(first + i, k, g < 255.0 ? g : 255.0));
	    });
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc < 2) {
		return usage();
	}
	std::string cmd = argv[1];
	std::map<std::string, std::string> args;
	// The command is argv[1]; every command needs -o, checked here before dispatch.
	if (!parseArgs(argc, argv, &args) || args.count("-o") == 0) {
		return usage();
	}
	const std::string path = args["-o"];
	// Exceptions from any command, including a refused seed, are reported and give exit code 1.
	try {
		bool ok = true;
		if (cmd == "set") {
			return writeSet(args, path);
		}
		if (cmd == "labelled") {
			return writeLabelled(args, path);
		}
		if (cmd == "empty") {
			return writeEmpty(args, path);
		}
		if (cmd == "variety") {
			return writeVariety(args, path);
		}
		if (cmd == "pairs") {
			return writePairs(args, path);
		}
		if (cmd == "points") {
			return writePoints(args, path);
		}
		// The commands above read their own options, so only image, master and unknown commands
		// reach this point; an unknown command still has its variation options checked before
		// falling through to usage.
		FactorMask mask = 0;
		bool mixed = false;
		// Without any variation option, image and master use the plain generator and --held-out is
		// not read.
		const bool varied = args.count("--condition") != 0 || args.count("--factors") != 0 || args.count("--factor") != 0;
		if (!variation(args, &mask, &mixed)) {
			return usage();
		}
		if (cmd == "image") {
			int type = static_cast<int>(number(args, "--type", 29, &ok));
			uint64_t seed = number(args, "--seed", 1, &ok);
			uint32_t finger = static_cast<uint32_t>(number(args, "--finger", 0, &ok));
			uint32_t index = static_cast<uint32_t>(number(args, "--impression", 0, &ok));
			if (!ok) {
				return usage();
			}
			if (varied) {
				// Impression 0 is nominal, the others probes with variety.
				VarietySet set(seed, type, mask, mixed, number(args, "--held-out", 0, &ok) != 0, 1);
				Impression imp = set.impression(finger, index);
				return ImageSetFile::writePgm(path, imp.width, imp.height, imp.pixels.data()) ? 0 : 1;
			}
			FingerprintGenerator gen(seed, type);
			Impression imp = gen.impression(finger, index);
			return ImageSetFile::writePgm(path, imp.width, imp.height, imp.pixels.data()) ? 0 : 1;
		}
		if (cmd == "master") {
			uint64_t seed = number(args, "--seed", 1, &ok);
			uint32_t finger = static_cast<uint32_t>(number(args, "--finger", 0, &ok));
			if (!ok) {
				return usage();
			}
			// The master always uses sensor type 29 and --type is not read; the temporary
			// VarietySet is a training set, so a seed from 1000000 up with variation options
			// throws and is reported by the handler.
			FingerprintGenerator gen(seed, 29);
			const MasterFinger& m = varied
			                            ? gen.master(finger, VarietySet(seed, 29, mask, mixed, false, 0).masterVariation(finger))
			                            : gen.master(finger);
			std::vector<uint8_t> px(static_cast<size_t>(MasterFinger::kWidth) * MasterFinger::kHeight);
			for (int y = 0; y < MasterFinger::kHeight; ++y) {
				for (int x = 0; x < MasterFinger::kWidth; ++x) {
					// A ridge value r becomes 127.5 - 127 r truncated: r = 1 gives 0 (black), r =
					// 0 gives 127, r = -1 gives 254.
					px[static_cast<size_t>(y) * MasterFinger::kWidth + x] =
					    static_cast<uint8_t>(127.5 - 127.0 * m.ridgeAt(x, y));
				}
			}
			return ImageSetFile::writePgm(path, MasterFinger::kWidth, MasterFinger::kHeight, px.data()) ? 0 : 1;
		}
	} catch (const std::exception& e) {
		std::fprintf(stderr, "kvfpgen: %s\n", e.what());
		return 1;
	}
	// Reached only for a command name none of the branches above knows.
	return usage();
}
