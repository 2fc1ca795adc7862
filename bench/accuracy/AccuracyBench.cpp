// Accuracy and speed of the host matcher on a seeded generated set, through
// its g3api_ entry points. Writes one line per comparison (for the report,
// which computes the error rates of this matcher and of the peer the same
// way) and a summary of times, enrolment failures and result codes.
//
//   AccuracyBench --type 29 --seed 1 --fingers 100 --enrol 20 --extra 4
//                 --probes 4 --impostors 10 --scores FILE --summary FILE
//
// Impressions 0 .. enrol+extra-1 of a finger are offered to enrolment until
// it completes; impressions enrol+extra .. +probes-1 are its probes. Each
// probe is compared with its own finger's template and with the templates
// of the next `impostors` fingers.
//
// With --condition NAME (or --factors LIST) the images come from a variety
// set (tools/fpgen/VarietySet.h): the enrolment impressions are nominal and
// the probes carry the condition; --held-out 1 takes the set from the
// held-out seeds. The same arguments to `kvfpgen variety` write the same
// images for the peer matchers.
//
// With --set FILE the images come from an image-set file (the form `kvfpgen
// set` writes, tools/fpgen/ImageSetFile.h), e.g. one made by another
// synthesiser: impressions 0 .. enrol+extra-1 of each finger enrol, the next
// `probes` are its probes. The file's sensor type must be --type, and it
// must hold at least --fingers fingers of enrol+extra+probes impressions.
//
// With --dump-maps FILE the cell maps of the match-prediction network are
// recorded during the comparisons, labelled (see MatchMapRecorder.h).
//
// With --harsh L (0..1) every impression is made harder (HarshConditions.h):
// more distortion, noise, pressure and dry or wet skin.
//
// With --grading 1 every image is graded first (GradingRule.h): an
// enrolment image below the threshold is not offered, a probe below it is
// refused (a failure to acquire). The summary then also says how many
// generated bad images (blank frames, partial contact under half the window,
// wet fingers of severity 0.5 or more) the grading refuses. --grading-score N
// replaces the rule's score threshold.
//
// With --enhance wet|heavy every probe goes through that image network
// (g3api_wet_to_normal or g3api_heavy_to_light) before it is extracted;
// it needs probes with a condition (--condition wet, --factors pressure).
//
// --learned-descriptor stand-in|trained: an experiment, not a product
// configuration: the type's keypoints are described by the learned
// descriptor with the given table (the distance limits of type 36), to
// compare the two tables inside the whole matcher.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FingerprintGenerator.h"
#include "G3ExtraEntryPoints.h"
#include "G3MatcherSession.h"
#include "GradingRule.h"
#include "HarshConditions.h"
#include "ImageSetFile.h"
#include "MatchMapRecorder.h"
#include "VarietySet.h"
#include "weights/WeightTables.h"

namespace {

struct Options {
	int type = 29;
	uint64_t seed = 1;
	int fingers = 100;
	int enrol = 20;
	int extra = 4;
	int probes = 4;
	int impostors = 10;
	int identifyN = 5;
	double spread = 24.0;
	double rotation = 15.0;
	double harsh = 0.0;
	std::string scores = "matcher_scores.tsv";
	std::string summary = "matcher_summary.txt";
	std::string dumpMaps;
	bool grading = false;
	int gradingScore = -1;  // -1: GradingRule's threshold for the type
	bool varied = false;
	kvfpgen::FactorMask factors = 0;
	bool mixed = false;
	bool heldOut = false;
	std::string setFile;
	std::string enhance;  // empty, "wet" or "heavy"
	std::string learnedDescriptor;  // empty, "stand-in" or "trained"
};

bool parse(int argc, char** argv, Options* o)
{
	for (int i = 1; i + 1 < argc; i += 2) {
		std::string k = argv[i];
		const char* v = argv[i + 1];
		if (k == "--type") {
			o->type = std::atoi(v);
		} else if (k == "--seed") {
			o->seed = std::strtoull(v, nullptr, 0);
		} else if (k == "--fingers") {
			o->fingers = std::atoi(v);
		} else if (k == "--enrol") {
			o->enrol = std::atoi(v);
		} else if (k == "--extra") {
			o->extra = std::atoi(v);
		} else if (k == "--probes") {
			o->probes = std::atoi(v);
		} else if (k == "--impostors") {
			o->impostors = std::atoi(v);
		} else if (k == "--identify-n") {
			o->identifyN = std::atoi(v);
		} else if (k == "--spread") {
			o->spread = std::atof(v);
		} else if (k == "--rotation") {
			o->rotation = std::atof(v);
		} else if (k == "--harsh") {
			o->harsh = std::atof(v);
		} else if (k == "--scores") {
			o->scores = v;
		} else if (k == "--summary") {
			o->summary = v;
		} else if (k == "--dump-maps") {
			o->dumpMaps = v;
		} else if (k == "--grading") {
			o->grading = std::atoi(v) != 0;
		} else if (k == "--grading-score") {
			o->gradingScore = std::atoi(v);
		} else if (k == "--condition") {
			o->varied = kvfpgen::VariationFactors::condition(v, &o->factors, &o->mixed);
			if (!o->varied) {
				return false;
			}
		} else if (k == "--factors") {
			o->varied = kvfpgen::VariationFactors::parse(v, &o->factors, &o->mixed);
			if (!o->varied) {
				return false;
			}
		} else if (k == "--set") {
			o->setFile = v;
		} else if (k == "--held-out") {
			o->heldOut = std::atoi(v) != 0;
		} else if (k == "--enhance") {
			o->enhance = v;
			if (o->enhance != "wet" && o->enhance != "heavy") {
				return false;
			}
		} else if (k == "--learned-descriptor") {
			o->learnedDescriptor = v;
			if (o->learnedDescriptor != "stand-in" && o->learnedDescriptor != "trained")
				return false;
		} else {
			return false;
		}
	}
	return (argc % 2) == 1 && o->fingers > 0 && o->enrol > 0 && o->probes > 0 && o->impostors >= 0 &&
	       o->identifyN >= 1 && o->identifyN <= 5 && (o->enhance.empty() || o->varied || !o->setFile.empty()) &&
	       (o->setFile.empty() || (!o->varied && !o->heldOut && o->harsh == 0.0));
}

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// The images of a set file, checked against what the run takes from it.
struct SetImages {
	std::vector<uint8_t> bytes;
	kvfpgen::ImageSetView view;
};

bool loadSet(const Options& o, SetImages* set)
{
	std::ifstream in(o.setFile, std::ios::binary);
	if (!in) {
		std::fprintf(stderr, "AccuracyBench: cannot read %s\n", o.setFile.c_str());
		return false;
	}
	set->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	std::string error;
	if (!kvfpgen::ImageSetFile::decodeSet(set->bytes.data(), set->bytes.size(), &set->view, &error)) {
		std::fprintf(stderr, "AccuracyBench: %s: %s\n", o.setFile.c_str(), error.c_str());
		return false;
	}
	const kvfpgen::ImageSetHeader& h = set->view.header;
	const uint64_t perFinger = static_cast<uint64_t>(o.enrol) + static_cast<uint64_t>(o.extra) + static_cast<uint64_t>(o.probes);
	if (h.sensorType != static_cast<uint32_t>(o.type) || h.fingers < static_cast<uint32_t>(o.fingers) ||
	    h.impressions < perFinger || h.width > 1024 || h.height > 1024) {
		std::fprintf(stderr,
		    "AccuracyBench: %s holds %u fingers x %u impressions of sensor type %u (%u x %u); the run needs type %d, "
		    "%d fingers x %llu impressions\n",
		    o.setFile.c_str(), h.fingers, h.impressions, h.sensorType, h.width, h.height, o.type, o.fingers,
		    static_cast<unsigned long long>(perFinger));
		return false;
	}
	return true;
}

}  // namespace

int main(int argc, char** argv)
{
	Options o;
	if (!parse(argc, argv, &o)) {
		std::fprintf(stderr, "usage: see the comment at the top of AccuracyBench.cpp\n");
		return 2;
	}
	kvfpgen::FingerprintGenerator gen(o.seed, o.type);
	SetImages setImages;
	if (!o.setFile.empty() && !loadSet(o, &setImages)) {
		return 1;
	}
	std::unique_ptr<kvfpgen::VarietySet> variety;
	if (o.varied || o.heldOut) {
		variety = std::make_unique<kvfpgen::VarietySet>(o.seed, o.type, o.factors, o.mixed, o.heldOut,
		    static_cast<uint32_t>(o.enrol + o.extra));
	}
	auto impression = [&](int finger, int index) {
		if (!o.setFile.empty()) {
			kvfpgen::Impression im;
			im.width = static_cast<int>(setImages.view.header.width);
			im.height = static_cast<int>(setImages.view.header.height);
			const uint8_t* px = setImages.view.image(static_cast<uint32_t>(finger), static_cast<uint32_t>(index));
			im.pixels.assign(px, px + setImages.view.imageSize());
			return im;
		}
		if (variety) {
			return variety->impression(static_cast<uint32_t>(finger), static_cast<uint32_t>(index));
		}
		kvfpgen::Impression im = gen.impression(static_cast<uint32_t>(finger), static_cast<uint32_t>(index), o.spread, o.rotation);
		return o.harsh > 0.0 ? gen.impression(static_cast<uint32_t>(finger), HarshConditions::apply(im.params, o.harsh)) : im;
	};
	G3MatcherSession session(o.type);
	if (!o.learnedDescriptor.empty())
		session.useLearnedDescriptor(o.learnedDescriptor == "trained" ? &weights::kTrainedDescriptorTable
		                                                               : &weights::kStandInDescriptor);
	File summary(std::fopen(o.summary.c_str(), "w"), &std::fclose);
	File scores(std::fopen(o.scores.c_str(), "w"), &std::fclose);
	if (!summary || !scores) {
		std::perror("AccuracyBench: output file");
		return 1;
	}
	std::fprintf(summary.get(), "type=%d\nseed=%llu\nfingers=%d\nenrol=%d\nprobes=%d\nimpostors=%d\ninit=%d\n", o.type,
	    static_cast<unsigned long long>(o.seed), o.fingers, o.enrol, o.probes, o.impostors, session.initCode());
	if (session.initCode() != 0) {
		std::fprintf(stderr, "AccuracyBench: initialisation failed with %d\n", session.initCode());
		return 1;
	}

	auto refused = [&](const kvfpgen::Impression& im) {
		if (!o.grading) {
			return false;
		}
		const GradingRule::Grade g = GradingRule::grade(o.type, im.pixels.data(), im.width, im.height);
		return o.gradingScore < 0 ? GradingRule::refuses(o.type, g)
		                          : g.score < o.gradingScore || g.onFinger < GradingRule::kMinOnFinger;
	};
	int refusedEnrolImages = 0;
	int refusedProbes = 0;
	int enhanceFailures = 0;
	// A probe as the options ask for it: through its image network.
	auto probeImage = [&](int f, int index) {
		kvfpgen::Impression im = impression(f, index);
		if (!o.enhance.empty()) {
			std::vector<uint8_t> out(im.pixels.size());
			const int rc = o.enhance == "wet" ? g3api_wet_to_normal(im.pixels.data(), out.data(), im.width, im.height)
			                                  : g3api_heavy_to_light(im.pixels.data(), out.data(), im.width, im.height);
			if (rc == 0) {
				im.pixels.swap(out);
			} else {
				++enhanceFailures;
			}
		}
		return im;
	};

	// Enrolment.
	const int offered = o.enrol + o.extra;
	std::vector<std::vector<uint8_t>> templates(o.fingers);
	int failedToEnrol = 0;
	for (int f = 0; f < o.fingers; ++f) {
		std::vector<kvfpgen::Impression> imps;
		std::vector<G3MatcherSession::Image> images;
		for (int i = 0; i < offered; ++i) {
			imps.push_back(impression(f, i));
		}
		for (const auto& im : imps) {
			if (refused(im)) {
				++refusedEnrolImages;
				continue;
			}
			images.push_back({ im.width, im.height, im.pixels.data() });
		}
		G3MatcherSession::EnrolResult r = session.enrol(images, o.enrol);
		if (r.code == 2 && !r.templ.empty()) {
			templates[f] = std::move(r.templ);
		} else {
			++failedToEnrol;
		}
	}

	// Probes, extracted once each.
	std::vector<std::vector<std::vector<uint8_t>>> probes(o.fingers);
	double extractMicros = 0.0;
	int extracted = 0;
	int failedToAcquire = 0;
	for (int f = 0; f < o.fingers; ++f) {
		for (int p = 0; p < o.probes; ++p) {
			kvfpgen::Impression im = probeImage(f, offered + p);
			if (refused(im)) {
				++refusedProbes;
				++extracted;
				++failedToAcquire;
				probes[f].emplace_back();
				continue;
			}
			G3MatcherSession::ExtractResult r = session.extract({ im.width, im.height, im.pixels.data() });
			extractMicros += r.micros;
			++extracted;
			if (r.code != 0 || r.feature.empty()) {
				++failedToAcquire;
			}
			probes[f].push_back(std::move(r.feature));
		}
	}

	// Verification, one template loaded at a time as the modules do: the
	// template's own probes, then those of the `impostors` fingers before it
	// (so each probe meets the templates of the fingers after it).
	MatchMapRecorder recorder;
	if (!o.dumpMaps.empty() && !recorder.start(o.dumpMaps)) {
		std::fprintf(stderr, "AccuracyBench: cannot record prediction maps for type %d\n", o.type);
		return 1;
	}
	std::fprintf(scores.get(), "kind\tprobe_finger\tprobe\ttemplate_finger\tscore\tdecision\tcode\n");
	for (int t = 0; t < o.fingers; ++t) {
		for (int k = 0; k <= o.impostors && k < o.fingers; ++k) {
			int f = (t - k + o.fingers) % o.fingers;
			for (int p = 0; p < o.probes; ++p) {
				const auto& probe = probes[f][p];
				int code = -1;
				int score = 0;
				if (templates[t].empty()) {
					code = -2;  // failed to enrol
				} else if (probe.empty()) {
					code = -3;  // failed to acquire
				} else {
					recorder.setLabel(k == 0 ? 1 : 0);
					G3MatcherSession::VerifyResult r = session.verify({ &templates[t] }, probe);
					code = r.code;
					score = r.score;
				}
				int decision = code == 0 ? 1 : (code == 104 ? 0 : -1);
				std::fprintf(scores.get(), "%s\t%d\t%d\t%d\t%d\t%d\t%d\n", k == 0 ? "G" : "I", f, p, t, score, decision,
				    code);
			}
		}
	}

	recorder.stop();
	if (!o.dumpMaps.empty()) {
		std::fprintf(summary.get(), "prediction_maps=%ld\n", recorder.records());
	}

	// 1:N verification time: N templates loaded, the probe's own among them.
	double identifyMicros = 0.0;
	int identified = 0;
	const int n = o.identifyN < o.fingers ? o.identifyN : o.fingers;
	for (int f = 0; f < o.fingers; ++f) {
		std::vector<const std::vector<uint8_t>*> set;
		for (int k = 0; k < n; ++k) {
			const auto& t = templates[(f + k) % o.fingers];
			if (!t.empty()) {
				set.push_back(&t);
			}
		}
		std::vector<const std::vector<uint8_t>*> ps;
		for (const auto& p : probes[f]) {
			if (!p.empty()) {
				ps.push_back(&p);
			}
		}
		if (set.empty() || ps.empty()) {
			continue;
		}
		for (const auto& r : session.verifyMany(set, ps)) {
			identifyMicros += r.micros;
			++identified;
		}
	}

	double templateBytes = 0.0;
	int enrolled = 0;
	for (const auto& t : templates) {
		if (!t.empty()) {
			templateBytes += static_cast<double>(t.size());
			++enrolled;
		}
	}
	std::fprintf(summary.get(), "template_bytes=%.0f\n", enrolled ? templateBytes / enrolled : 0.0);
	std::fprintf(summary.get(), "failed_to_enrol=%d\nprobes_total=%d\nfailed_to_acquire=%d\n", failedToEnrol, extracted,
	    failedToAcquire);
	if (o.grading) {
		// Bad images of the same sensor, made for their labels.
		int bad[3] = {}, badRefused[3] = {};
		for (int i = 0; i < o.fingers; ++i) {
			const kvfpgen::Condition kinds[3] = { kvfpgen::Condition::Blank, kvfpgen::Condition::Partial,
				kvfpgen::Condition::Wet };
			const double severity[3] = { 0.5, 1.0, 0.5 + 0.5 * (i % 5) / 4.0 };
			for (int k = 0; k < 3; ++k) {
				kvfpgen::LabelledImpression im = gen.labelled(static_cast<uint32_t>(i), kinds[k], severity[k]);
				++bad[k];
				badRefused[k] += refused(im.image);
			}
		}
		std::fprintf(summary.get(), "grading_threshold=%d\nrefused_enrol_images=%d\nrefused_probes=%d\n",
		    o.gradingScore < 0 ? GradingRule::threshold(o.type) : o.gradingScore, refusedEnrolImages, refusedProbes);
		std::fprintf(summary.get(), "refused_blank=%d/%d\nrefused_partial=%d/%d\nrefused_wet=%d/%d\n", badRefused[0],
		    bad[0], badRefused[1], bad[1], badRefused[2], bad[2]);
	}
	if (!o.enhance.empty()) {
		std::fprintf(summary.get(), "enhance=%s\nenhance_failures=%d\n", o.enhance.c_str(), enhanceFailures);
	}
	std::fprintf(summary.get(), "extract_ms=%.3f\n", extracted ? extractMicros / extracted / 1000.0 : 0.0);
	std::fprintf(summary.get(), "identify_n=%d\nidentify_ms=%.3f\nidentify_runs=%d\n", n,
	    identified ? identifyMicros / identified / 1000.0 : 0.0, identified);
	for (const auto& call : session.codes()) {
		std::fprintf(summary.get(), "codes.%s=", call.first.c_str());
		bool first = true;
		for (const auto& c : call.second) {
			std::fprintf(summary.get(), "%s%d:%d", first ? "" : ",", c.first, c.second);
			first = false;
		}
		std::fprintf(summary.get(), "\n");
	}
	return 0;
}
