/*
 * Puts a hook in place of the option record's match-prediction pointer, so each call writes its
 * cell maps to a file before being passed on. start installs the hook and lifts the prediction
 * ceiling, and stop restores both the pointer and the ceiling. The file-scope globals tie the
 * static hook to the single active recorder. Each record carries whatever label setLabel stored
 * last, so callers set it before each match.
 */
#include "MatchMapRecorder.h"

#include <climits>
#include <cstdint>
#include <vector>

#include "G3AlgoState.h"
#include "g3_option.h"
#include "models/MatchModels.h"

namespace {

// Only one recorder can be installed at a time; start returns false while this is set.
MatchMapRecorder* g_recorder = nullptr;
g3_match_predict_fn g_replaced = nullptr;

void putU16(std::vector<uint8_t>& out, uint16_t v)
{
	out.push_back(static_cast<uint8_t>(v));
	out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

bool MatchMapRecorder::start(const std::string& path)
{
	if (g_opt == nullptr || g_opt->opt_match_predict == nullptr || g_recorder != nullptr) {
		return false;
	}
	file_.reset(std::fopen(path.c_str(), "wb"));
	if (!file_) {
		return false;
	}
	g_recorder = this;
	g_replaced = g_opt->opt_match_predict;
	g_opt->opt_match_predict = &MatchMapRecorder::hook;
	// The matcher consults the prediction only below its ceiling, where
	// genuine sub-matches are rare; record every kept sub-match instead. A
	// stand-in table that predicts 0 leaves every score as it was.
	savedCeiling_ = g_opt->opt_predict_ceiling;
	g_opt->opt_predict_ceiling = INT32_MAX;
	return true;
}

void MatchMapRecorder::stop()
{
	if (g_recorder == this) {
		// Restores only while the hook is still the installed pointer, so a function installed
		// since then is not overwritten.
		if (g_opt != nullptr && g_opt->opt_match_predict == &MatchMapRecorder::hook) {
			g_opt->opt_match_predict = g_replaced;
			g_opt->opt_predict_ceiling = savedCeiling_;
		}
		g_recorder = nullptr;
	}
	file_.reset();
}

int MatchMapRecorder::hook(const g3_match_maps* maps, int width, int height, const ml_weight_table* weights)
{
	if (g_recorder != nullptr && maps != nullptr) {
		g_recorder->write(maps, width, height);
	}
	// With no replaced function the hook predicts 0.
	return g_replaced != nullptr ? g_replaced(maps, width, height, weights) : 0;
}

void MatchMapRecorder::write(const g3_match_maps* maps, int width, int height)
{
	if (!file_ || maps->distance == nullptr || maps->response == nullptr || width < 1 || height < 1) {
		return;
	}
	// The header takes the first recorded call's dimensions and is written once; later calls with
	// other dimensions are dropped below.
	if (records_ == 0 && width_ == 0) {
		width_ = width;
		height_ = height;
		std::vector<uint8_t> head = { 'K', 'V', 'M', 'A', 'P', 'S', '0', '1' };
		for (int v : { width, height }) {
			for (int i = 0; i < 4; ++i) {
				head.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
			}
		}
		std::fwrite(head.data(), 1, head.size(), file_.get());
	}
	if (width != width_ || height != height_) {
		return;
	}
	const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
	const bool both = maps->partial != nullptr && maps->uniqueness != nullptr;
	std::vector<uint8_t> rec;
	// Label and flags, then 2 + 2 + 1 + 1 bytes per cell: 8 x 3 cells give 2 + 144 = 146 bytes.
	rec.reserve(2 + 6 * n);
	rec.push_back(static_cast<uint8_t>(label_));
	rec.push_back(both ? 1 : 0);
	for (size_t i = 0; i < n; ++i) {
		putU16(rec, maps->distance[0][i]);
	}
	for (size_t i = 0; i < n; ++i) {
		putU16(rec, maps->response[0][i]);
	}
	for (size_t i = 0; i < n; ++i) {
		rec.push_back(both ? maps->partial[0][i] : 0);
	}
	for (size_t i = 0; i < n; ++i) {
		rec.push_back(both ? maps->uniqueness[0][i] : 0);
	}
	// records_ counts only records written in full.
	if (std::fwrite(rec.data(), 1, rec.size(), file_.get()) == rec.size()) {
		++records_;
	}
}
