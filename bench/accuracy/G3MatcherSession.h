// Drives the host algorithm through its g3api_ entry points the way the
// match-on-host modules do: one initialisation per sensor type, enrolment
// image by image, probes extracted once, verification against loaded
// templates. Every call's result code is kept so a report can say why a
// figure is missing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ml_weight_table;

class G3MatcherSession {
public:
	struct Image {
		int width;
		int height;
		const uint8_t* pixels;
	};
	struct EnrolResult {
		int code = 0;  // 2 on completion, else the last result
		std::vector<uint8_t> templ;
		int imagesUsed = 0;
	};
	struct ExtractResult {
		int code = 0;
		std::vector<uint8_t> feature;
		double micros = 0.0;
	};
	struct VerifyResult {
		int code = 0;
		int score = 0;
		int matchedFinger = -1;
		double micros = 0.0;
	};

	// Fresh random template keys for this run (no key file is touched).
	explicit G3MatcherSession(int sensorType);
	~G3MatcherSession();
	G3MatcherSession(const G3MatcherSession&) = delete;
	G3MatcherSession& operator=(const G3MatcherSession&) = delete;

	int initCode() const { return initCode_; }
	// An experiment, not a product configuration: this sensor type describes
	// its keypoints with the learned descriptor and `table`, paired with
	// the 128-bit distance limits of the learned-descriptor type 36.
	void useLearnedDescriptor(const ml_weight_table* table);
	// Feeds images until enrolment completes or they run out.
	EnrolResult enrol(const std::vector<Image>& images, int samplesWanted);
	ExtractResult extract(const Image& image);
	// Loads the templates, verifies the probe against them, unloads them.
	VerifyResult verify(const std::vector<const std::vector<uint8_t>*>& templates, const std::vector<uint8_t>& probe);
	// Verifies several probes against one loaded set.
	std::vector<VerifyResult> verifyMany(const std::vector<const std::vector<uint8_t>*>& templates,
	    const std::vector<const std::vector<uint8_t>*>& probes);

	// How often each entry point returned each code.
	const std::map<std::string, std::map<int, int>>& codes() const { return codes_; }

private:
	void count(const char* call, int code) { ++codes_[call][code]; }

	int initCode_ = 0;
	std::map<std::string, std::map<int, int>> codes_;
};
