// Records the cell maps that the matcher hands to its match-prediction
// network, labelled genuine or impostor, for training that network. It
// stands in for the prediction function of the option record and passes
// every call on to the function it replaced, so matching is unchanged as
// long as that function predicts 0 (the hand-built table). While it records,
// every kept sub-match is offered to the prediction, not only those below
// the prediction ceiling.
//
// File: "KVMAPS01", u32 width, u32 height (cells), then per call: u8 label
// (1 genuine, 0 impostor), u8 flags (1: partial and uniqueness maps given),
// distance and response maps (u16 little-endian each), partial and
// uniqueness maps (u8 each, zero when not given).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

struct g3_match_maps;
struct ml_weight_table;

class MatchMapRecorder {
public:
	// Installs itself into the algorithm's option record; false when the
	// sensor type has no prediction function or the file cannot be made.
	bool start(const std::string& path);
	void stop();
	void setLabel(int genuine) { label_ = genuine; }
	long records() const { return records_; }

private:
	static int hook(const g3_match_maps* maps, int width, int height, const ml_weight_table* weights);
	void write(const g3_match_maps* maps, int width, int height);

	std::unique_ptr<FILE, int (*)(FILE*)> file_ { nullptr, &std::fclose };
	int label_ = 0;
	int width_ = 0;
	int height_ = 0;
	long records_ = 0;
	int savedCeiling_ = 0;
};
