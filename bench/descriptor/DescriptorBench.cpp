// The learned keypoint descriptor with the trained weight table beside the
// hand-built stand-in, on patches at corresponding points of generated
// impression pairs (seeds training never sees): per sensor window and
// condition set, the mean Hamming distance of corresponding patches and of
// patches of other fingers, the equal error rate of telling them apart, and
// how often a patch finds its partner first among 100 patches of other
// fingers (what the pairing's nearest-neighbour search relies on).
//
//   DescriptorBench [--seed S] [--fingers N]   (other arguments are
//   ignored, so scripts/bench.sh can pass its Google Benchmark filters)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DescriptorPatches.h"
#include "models/DescriptorModel.h"
#include "weights/WeightTables.h"

namespace {

using kvfpgen::PairSettings;
using kvfpgen::PatchPair;

struct Code {
	uint8_t bytes[16] = {};
};

struct Scores {
	double genuine = 0.0;
	double impostor = 0.0;
	double eer = 0.0;
	double rank1 = 0.0;
};

int hamming(const Code &x, const Code &y)
{
	int d = 0;
	for (int i = 0; i < 16; ++i)
		d += __builtin_popcount(unsigned(x.bytes[i] ^ y.bytes[i]));
	return d;
}

std::vector<Code> describe(const ml_weight_table &table, const std::vector<PatchPair> &pairs, bool sideB)
{
	std::unique_ptr<uint8_t, void (*)(uint8_t *)> work(MLdescriptor_init(), MLdescriptor_uninit);
	std::vector<Code> out(pairs.size());
	for (size_t i = 0; i < pairs.size() && work; ++i)
		MLdescriptor_36(sideB ? pairs[i].b : pairs[i].a, PatchPair::kSide, &table, out[i].bytes, work.get());
	return out;
}

Scores score(const ml_weight_table &table, const std::vector<PatchPair> &pairs, uint32_t seed)
{
	const std::vector<Code> a = describe(table, pairs, false);
	const std::vector<Code> b = describe(table, pairs, true);
	std::mt19937 rng(seed);
	std::uniform_int_distribution<size_t> pick(0, pairs.size() - 1);
	std::vector<int> gen, imp;
	long firsts = 0;
	for (size_t i = 0; i < pairs.size(); ++i) {
		const int g = hamming(a[i], b[i]);
		gen.push_back(g);
		int closer = 0, drawn = 0;
		while (drawn < 100) {
			const size_t j = pick(rng);
			if (pairs[j].finger == pairs[i].finger)
				continue;
			++drawn;
			const int d = hamming(a[i], b[j]);
			imp.push_back(d);
			closer += d <= g ? 1 : 0;
		}
		firsts += closer == 0 ? 1 : 0;
	}
	Scores s;
	for (int g : gen)
		s.genuine += g;
	for (int d : imp)
		s.impostor += d;
	s.genuine /= double(gen.size());
	s.impostor /= double(imp.size());
	s.eer = 1.0;
	for (int t = 0; t <= 128; ++t) {
		const double frr = double(std::count_if(gen.begin(), gen.end(), [t](int g) { return g > t; })) / gen.size();
		const double far = double(std::count_if(imp.begin(), imp.end(), [t](int d) { return d <= t; })) / imp.size();
		s.eer = std::min(s.eer, std::max(frr, far));
	}
	s.rank1 = double(firsts) / double(pairs.size());
	return s;
}

struct Set {
	const char *name;
	PairSettings settings;
};

}  // namespace

int main(int argc, char **argv)
{
	uint64_t seed = 1;
	uint32_t fingers = 40;
	for (int i = 1; i + 1 < argc; ++i) {
		if (std::strcmp(argv[i], "--seed") == 0)
			seed = std::strtoull(argv[++i], nullptr, 10);
		else if (std::strcmp(argv[i], "--fingers") == 0)
			fingers = uint32_t(std::strtoul(argv[++i], nullptr, 10));
	}
	const Set sets[] = {
		{ "nominal", { 15.0, 2.5, false, 4 } },
		{ "rotation 35", { 35.0, 2.5, false, 4 } },
		{ "distortion 8", { 15.0, 8.0, false, 4 } },
		{ "conditions", { 15.0, 2.5, true, 4 } },
		{ "all of them", { 35.0, 8.0, true, 4 } },
	};
	const struct {
		const char *name;
		const ml_weight_table *table;
	} tables[] = { { "stand-in", &weights::kStandInDescriptor }, { "trained", &weights::kTrainedDescriptorTable } };
	std::printf("learned descriptor, seed %llu, %u fingers x 2 pairs x 48 points per set; orientation error up to 6 degrees\n",
		    static_cast<unsigned long long>(seed), fingers);
	std::printf("%-5s %-13s %-9s %7s %9s %8s %8s %8s\n", "type", "set", "table", "pairs", "genuine", "other", "EER %",
		    "first %");
	for (int type : { 19, 29 }) {
		kvfpgen::FingerprintGenerator gen(seed, type);
		for (const Set &set : sets) {
			std::vector<PatchPair> pairs;
			for (uint32_t f = 0; f < fingers; ++f)
				for (uint32_t k = 0; k < 2; ++k) {
					const std::vector<PatchPair> p =
						kvfpgen::DescriptorPatches::corresponding(gen, f, k, 48, set.settings, 6.0);
					pairs.insert(pairs.end(), p.begin(), p.end());
				}
			if (pairs.size() < 2)
				continue;
			for (const auto &t : tables) {
				const Scores s = score(*t.table, pairs, uint32_t(seed));
				std::printf("%-5d %-13s %-9s %7zu %9.1f %8.1f %8.2f %8.1f\n", type, set.name, t.name, pairs.size(),
					    s.genuine, s.impostor, 100.0 * s.eer, 100.0 * s.rank1);
			}
		}
	}
	return 0;
}
