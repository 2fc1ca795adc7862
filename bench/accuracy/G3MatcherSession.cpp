/*
 * Drives the host matcher through its g3api_ entry points for the accuracy bench, timing
 * extraction and verification. The constructor installs fresh random algorithm keys, initialises
 * the matcher for one sensor type and loads the match-prediction table; the bench calls the other
 * methods only when initCode() is 0, and the destructor uninitialises and clears the keys. enrol
 * turns images into template bytes, extract turns an image into probe bytes, and verifyMany loads
 * a set of templates and compares each probe with them. Each entry point's return code goes to
 * count under the call's name.
 */
#include "G3MatcherSession.h"

#include <chrono>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "G3AlgoState.h"
#include "G3KeyStore.h"
#include "ZediG3AlgorithmAPI.h"
#include "models/DescriptorModel.h"
#include "weights/WeightTables.h"

namespace {

constexpr int kFeatureCapacity = 40960;
constexpr int kTemplateCapacity = 0x46000;

double microsSince(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

G3MatcherSession::G3MatcherSession(int sensorType)
{
	g3_algorithm_keys keys;
	// Keys are fresh random bytes for each session and are wiped from the stack once handed over;
	// if no random bytes come, initCode_ is -1 and the matcher is never initialised.
	if (RAND_bytes(reinterpret_cast<unsigned char*>(&keys), sizeof(keys)) != 1) {
		initCode_ = -1;
		return;
	}
	g3_algorithm_keys_set(&keys);
	OPENSSL_cleanse(&keys, sizeof(keys));
	const uint8_t decision[64] = {};
	initCode_ = g3api_algorithm_initialization_by_sensor(decision, sizeof(decision), sensorType, 0);
	count("init", initCode_);
	if (initCode_ == 0) {
		count("load_table", g3api_load_table(2101, &WGT_IMAGE_MATCH_PREDICT));
	}
}

void G3MatcherSession::useLearnedDescriptor(const ml_weight_table* table)
{
	// Does nothing unless initialisation succeeded; it changes the global options, so every later
	// call reading g_opt sees the learned descriptor.
	if (initCode_ != 0 || !g_opt)
		return;
	g_opt->opt_ml_descriptor = 1;
	g_opt->opt_descriptor_fn = IMLDescriptor_ZE617_18x18;
	g_opt->opt_descriptor_weights = table;
	g_opt->opt_max_distance = 43;
	g_opt->opt_ratio_test = 920;
}

G3MatcherSession::~G3MatcherSession()
{
	uint8_t decision[64] = {};
	g3api_algorithm_uninitialization(decision, sizeof(decision));
	g3_algorithm_keys_set(nullptr);
}

G3MatcherSession::EnrolResult G3MatcherSession::enrol(const std::vector<Image>& images, int samplesWanted)
{
	EnrolResult r;
	g3_enroll_context* ctx = g3api_enroll_init();
	if (ctx == nullptr) {
		r.code = -1000;
		count("enroll_init", r.code);
		return r;
	}
	// As the match-on-host modules set it up: the sample count, and a
	// redundant image still counts.
	count("set_enroll_context", g3api_set_enroll_context(ctx, 1215, samplesWanted));
	count("set_enroll_context", g3api_set_enroll_context(ctx, 1229, 1));
	// Starting at 1 means an empty image list returns 1 with no template, not a completion.
	r.code = 1;
	for (const Image& im : images) {
		int percentage = 0;
		int offX = 0, offY = 0, quick = 0, dir = 0, added = 0;
		r.code = g3api_enroll_ex(im.pixels, im.width, im.height, ctx, &percentage, 0, 0, &offX, &offY, &quick, &dir,
		    &added);
		count("enroll_ex", r.code);
		++r.imagesUsed;
		// Progress and per-image refusals go on with the next image; a
		// completion or a failure of the algorithm itself ends the run.
		const bool goOn = r.code == 1 || r.code == 4 || r.code == -1 || r.code == -8 || r.code == -1019;
		// Code 2, and any code not listed, stops the loop; imagesUsed includes the image that
		// stopped it.
		if (!goOn) {
			break;
		}
	}
	if (r.code == 2) {
		int length = 0;
		const uint8_t* t = g3api_get_enroll_template(ctx, &length);
		count("get_enroll_template", t ? 0 : -1);
		// A template is kept only if its length is between 1 and kTemplateCapacity bytes;
		// otherwise the result becomes -1 even though enrolment completed.
		if (t != nullptr && length > 0 && length <= kTemplateCapacity) {
			r.templ.assign(t, t + length);
		} else {
			r.code = -1;
		}
	}
	count("enroll_uninit", g3api_enroll_uninit(ctx));
	return r;
}

G3MatcherSession::ExtractResult G3MatcherSession::extract(const Image& image)
{
	ExtractResult r;
	// The call works on its own copy of the pixels, so the caller's image is never handed to the
	// algorithm.
	std::vector<uint8_t> pixels(image.pixels, image.pixels + static_cast<size_t>(image.width) * image.height);
	std::vector<uint8_t> out(kFeatureCapacity);
	_extract_info info;
	std::memset(&info, 0, sizeof(info));
	info.image = pixels.data();
	info.feature = out.data();
	info.width = image.width;
	info.height = image.height;
	info.reserved_width = image.width;
	info.reserved_height = image.height;
	info.feature_capacity = kFeatureCapacity;
	auto start = std::chrono::steady_clock::now();
	r.code = g3api_extract_feature(&info);
	r.micros = microsSince(start);
	count("extract_feature", r.code);
	// On failure or an out-of-range length the feature stays empty, which the bench counts as a
	// failure to acquire.
	if (r.code == 0 && info.feature_length > 0 && info.feature_length <= kFeatureCapacity) {
		r.feature.assign(out.begin(), out.begin() + info.feature_length);
	}
	return r;
}

std::vector<G3MatcherSession::VerifyResult> G3MatcherSession::verifyMany(
    const std::vector<const std::vector<uint8_t>*>& templates, const std::vector<const std::vector<uint8_t>*>& probes)
{
	std::vector<VerifyResult> results(probes.size());
	std::vector<uint8_t*> ptrs;
	std::vector<int32_t> lengths;
	// The algorithm takes non-const pointers; give it copies.
	std::vector<std::vector<uint8_t>> copies;
	for (const auto* t : templates) {
		copies.push_back(*t);
	}
	// Pointers are taken only after every copy exists, and copies lives until verify_uninit, so
	// the loaded templates stay valid for all probes.
	for (auto& c : copies) {
		ptrs.push_back(c.data());
		lengths.push_back(static_cast<int32_t>(c.size()));
	}
	_verify_init_ init;
	init.templates = ptrs.data();
	init.template_lengths = lengths.data();
	init.template_count = static_cast<int32_t>(ptrs.size());
	int code = g3api_verify_init(&init);
	count("verify_init", code);
	if (code != 0) {
		// A failed init gives every probe that code, and no verification runs.
		for (auto& r : results) {
			r.code = code;
		}
		return results;
	}
	std::vector<uint8_t> updated(kTemplateCapacity);
	for (size_t i = 0; i < probes.size(); ++i) {
		std::vector<uint8_t> probe = *probes[i];
		_verify_info_ info;
		std::memset(&info, 0, sizeof(info));
		info.probe = probe.data();
		info.probe_size = static_cast<int32_t>(probe.size());
		info.updated_template = updated.data();
		info.matched_finger = -1;
		info.finger_index = -1;
		// Learning would change the templates between comparisons.
		info.learning_allowed = 0;
		info.queue_finger = -1;
		auto start = std::chrono::steady_clock::now();
		results[i].code = g3api_verify(&info);
		results[i].micros = microsSince(start);
		results[i].score = info.score;
		results[i].matchedFinger = info.matched_finger;
		count("verify", results[i].code);
	}
	count("verify_uninit", g3api_verify_uninit());
	return results;
}

G3MatcherSession::VerifyResult G3MatcherSession::verify(const std::vector<const std::vector<uint8_t>*>& templates,
    const std::vector<uint8_t>& probe)
{
	// One-probe form: the result list has exactly one entry.
	return verifyMany(templates, { &probe }).front();
}
