/* A fingerprint key as its firmware answers the key command sets: the
 * SKF-style set of class 80 (user id, enrol, verify, delete, abort, state,
 * match list, finger list), the FE set of the HID fingerprint keys and of
 * the module keys (their finger lists of slot bytes or of 32-byte entries,
 * image reads, template export and import), and the HID keys' device
 * commands. It decodes APDUs with its own codec and answers reply data
 * plus a status word; plug answer() into a transport simulator's handler
 * (HidKeySim, SpiKeySim).
 *
 * Fingers are identities the test presents on the sensor; an enrolment
 * takes a number of touches and stores the finger in the lowest free slot,
 * a verification matches the slots holding the presented finger. The
 * first state query after a start reports "waiting". */
#ifndef TESTS_SIM_KEY_FPKEYMODEL_H
#define TESTS_SIM_KEY_FPKEYMODEL_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace cosapi {
namespace sim {

class FpKeyModel
{
public:
	using Bytes = std::vector<uint8_t>;

	enum class Flavour {
		Skf,       /* class 80 set, slot bytes, one user id */
		FeKey,     /* FE set of the HID fingerprint keys, slot bytes */
		ModuleKey, /* FE set of the module keys, 32-byte entries */
	};

	struct Decoded {
		uint8_t cla = 0, ins = 0, p1 = 0, p2 = 0;
		Bytes data;
		std::optional<size_t> le;
		bool ok = false;
	};

	explicit FpKeyModel(Flavour flavour);

	/* The reply payload (data, SW1, SW2) of one APDU. */
	Bytes answer(const Bytes &apdu);
	/* The extended-form codec of this model (short form when the bytes
	 * only fit it). */
	static Decoded decode(const Bytes &apdu);

	/* The finger on the sensor (an identity), or none. */
	void present(std::optional<uint32_t> finger);
	/* Whether the first state query after a start reports "waiting"
	 * (default) or the key answers only once it has something to say, as
	 * the keys whose hosts wait for a state reply on a worker do. */
	void setWaitingFirst(bool on);
	/* Touches an enrolment takes. */
	void setEnrollTouches(unsigned touches);
	/* Store a finger without an enrolment. */
	void storeFinger(uint8_t slot, uint32_t finger);
	std::map<uint8_t, uint32_t> slots() const;
	/* The 32-byte entry a module key lists for a slot. */
	static Bytes entryFor(uint8_t slot, uint32_t finger);
	void setUserId(const Bytes &id);
	void setSerial(const Bytes &serial8);
	Bytes serial() const;
	/* The image the image commands deliver, cut into chunks of this size. */
	void setImage(const Bytes &image, size_t chunkSize);
	/* The next answer to this instruction is this payload instead. */
	void overrideNext(uint8_t ins, const Bytes &payload);
	/* The same for the nth command of this instruction from now (1 = the
	 * next one). */
	void overrideNth(uint8_t ins, size_t nth, const Bytes &payload);

	/* Every APDU received, decoded. */
	std::vector<Decoded> commands() const;
	size_t count(uint8_t ins) const;
	Bytes lastImport() const;

private:
	enum class Op { None, Enroll, Verify };

	Bytes stateAnswer();
	Bytes listAnswer() const;
	Bytes matchAnswer() const;
	Bytes deleteAnswer(const Decoded &d);
	Bytes skf(const Decoded &d);
	Bytes fe(const Decoded &d);
	Bytes device(const Decoded &d, bool &handled);

	Flavour flavour_;
	mutable std::mutex mutex_;
	std::map<uint8_t, uint32_t> slots_;
	std::optional<uint32_t> presented_;
	unsigned touchesNeeded_ = 3;
	unsigned touches_ = 0;
	Op op_ = Op::None;
	bool firstQuery_ = false;
	bool waitingFirst_ = true;
	uint8_t lastState_ = 0;
	std::vector<uint8_t> matched_;
	Bytes userId_;
	Bytes serial_;
	Bytes image_;
	size_t chunkSize_ = 3400;
	Bytes template_;
	Bytes lastImport_;
	std::map<uint8_t, Bytes> overrides_;
	/* Instruction -> (commands still to pass, payload). */
	std::map<uint8_t, std::pair<size_t, Bytes>> delayed_;
	std::vector<Decoded> commands_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
