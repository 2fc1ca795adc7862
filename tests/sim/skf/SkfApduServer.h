/* The APDU side of the simulated SKF key: takes one extended-length APDU
 * (CLA INS P1 P2, then 00 Le-high Le-low, or 00 Lc-high Lc-low data and an
 * optional Le-high Le-low), parses its body with its own reader, runs the
 * model operation and answers with the reply data followed by SW1 SW2. It
 * knows nothing of the framing around the APDU: each transport front-end
 * hands it the bytes it unwrapped. */
#ifndef TESTS_SIM_SKF_SKFAPDUSERVER_H
#define TESTS_SIM_SKF_SKFAPDUSERVER_H

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/skf/SkfKeyModel.h"

namespace cosapi {
namespace sim {

class SkfApduServer
{
public:
	using Bytes = SkfKeyModel::Bytes;

	struct Apdu {
		uint8_t cla = 0, ins = 0, p1 = 0, p2 = 0;
		Bytes data;
		std::optional<uint32_t> le;
	};

	explicit SkfApduServer(SkfKeyModel &model);

	/* Reply data and status word; a malformed APDU gets 6700. */
	Bytes handle(const Bytes &apdu);
	/* The reply as data and status word, for front-ends that carry them apart. */
	SkfKeyModel::Reply dispatch(const Bytes &apdu);

	/* The parse of an APDU, or nothing when it is malformed. */
	static std::optional<Apdu> parse(const Bytes &apdu);

	/* Replaces the answer to the next APDU (tests of the host's reply checks). */
	void overrideNext(std::function<SkfKeyModel::Reply(const Apdu &)> answer);

	/* Every APDU received, in order. */
	std::vector<Bytes> received() const;
	void clearReceived();

	SkfKeyModel &model() { return model_; }

private:
	SkfKeyModel::Reply run(const Apdu &apdu);

	SkfKeyModel &model_;
	mutable std::mutex mutex_;
	std::vector<Bytes> received_;
	std::function<SkfKeyModel::Reply(const Apdu &)> override_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
