/* A smart card that speaks T=0 behind CcidReaderSim: it answers a command
 * it knows with its data and status word, following the T=0 rules for
 * replies that do not fit the command:
 *  - a command with Le whose Le differs from the reply length gets 6C xx
 *    (xx: the length it can give, 00 for 256) and nothing else;
 *  - a command without Le whose reply has data gets 61 xx, and the data is
 *    fetched with GET RESPONSE 00 C0 00 00 Le, at most `chunk` bytes per
 *    61 xx announcement.
 * Unknown commands get 6D 00, a GET RESPONSE with nothing waiting 6F 00.
 *
 *     T0Card card;
 *     card.on(hex("00 B0 00 00"), data);     // READ BINARY, Le from the host
 *     reader.respondWith(card.responder());
 */
#ifndef TESTS_SIM_CCID_T0CARD_H
#define TESTS_SIM_CCID_T0CARD_H

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace cosapi {
namespace sim {

class T0Card
{
public:
	using Bytes = std::vector<uint8_t>;

	/* header: the command without Le (CLA INS P1 P2 [Lc data]). */
	void on(Bytes header, Bytes data, uint16_t statusWord = 0x9000);
	/* Most bytes announced by one 61 xx (1..256); 256 by default. */
	void setChunk(size_t chunk);

	/* The command APDUs received, in order. */
	std::vector<Bytes> commands() const;

	Bytes answer(const Bytes &command);
	/* For CcidReaderSim::respondWith; the card must outlive the reader's use. */
	std::function<Bytes(const Bytes &)> responder();

private:
	struct Entry {
		Bytes header;
		Bytes data;
		uint16_t statusWord;
	};
	Bytes announce();

	mutable std::mutex mutex_;
	std::vector<Entry> entries_;
	size_t chunk_ = 256;
	Bytes pending_;
	uint16_t pendingStatus_ = 0x9000;
	std::vector<Bytes> commands_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
