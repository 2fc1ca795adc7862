#include "PairsCommand.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ConditionPairs.h"
#include "ImageSetFile.h"

namespace kvfpgen {

namespace {

bool unsignedOption(const std::map<std::string, std::string>& args, const char* key, unsigned long long* v)
{
	auto it = args.find(key);
	if (it == args.end()) {
		return true;
	}
	char* end = nullptr;
	*v = std::strtoull(it->second.c_str(), &end, 0);
	return end != it->second.c_str() && *end == '\0';
}

}  // namespace

int writePairsCommand(const std::map<std::string, std::string>& args, const std::string& path)
{
	unsigned long long type = 29, seed = 1, count = 100, first = 0;
	PairKind kind = PairKind::Wet;
	auto k = args.find("--kind");
	bool ok = unsignedOption(args, "--type", &type) && unsignedOption(args, "--seed", &seed) &&
	    unsignedOption(args, "--count", &count) && unsignedOption(args, "--first", &first) &&
	    (k == args.end() || ConditionPairs::parseKind(k->second.c_str(), &kind)) && count > 0 && count < (1u << 24);
	double severity = -1.0;
	auto s = args.find("--severity");
	if (ok && s != args.end()) {
		char* end = nullptr;
		severity = std::strtod(s->second.c_str(), &end);
		ok = end != s->second.c_str() && *end == '\0' && severity >= 0.0 && severity <= 1.0;
	}
	if (!ok) {
		std::fprintf(stderr, "usage: kvfpgen pairs --kind wet|heavy --type 19|29 --seed S --count N -o FILE\n"
		                     "                    [--first I] [--severity 0..1]\n");
		return 2;
	}
	ConditionPairs pairs(seed, static_cast<int>(type));
	ImageSetHeader header;
	header.sensorType = static_cast<uint32_t>(type);
	header.width = static_cast<uint32_t>(pairs.window().width);
	header.height = static_cast<uint32_t>(pairs.window().height);
	header.fingers = static_cast<uint32_t>(count);
	header.impressions = 2;
	header.seed = seed;
	std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
	if (!f) {
		std::perror(path.c_str());
		return 1;
	}
	const std::vector<uint8_t> head = ImageSetFile::encodeHeader(header);
	bool written = std::fwrite(head.data(), 1, head.size(), f.get()) == head.size();
	for (unsigned long long i = 0; i < count && written; ++i) {
		const uint32_t index = static_cast<uint32_t>(first + i);
		const ConditionPair p = severity < 0.0 ? pairs.pair(kind, index) : pairs.pair(kind, index, severity);
		written = std::fwrite(p.with.data(), 1, p.with.size(), f.get()) == p.with.size() &&
		    std::fwrite(p.without.data(), 1, p.without.size(), f.get()) == p.without.size();
	}
	written = written && std::fflush(f.get()) == 0;
	if (!written) {
		std::fprintf(stderr, "kvfpgen: cannot write %s\n", path.c_str());
		return 1;
	}
	return 0;
}

}  // namespace kvfpgen
