/* The device side of the encrypted-block boot loaders, whatever road the
 * commands take: takes E0 02 block commands (extended length, low byte
 * first), decrypts each block with its own copy of the block key (3DES
 * EDE3 ECB, PKCS#7), joins the plain image, and checks the closing SHA-256
 * record against what it joined. E0 04 answers the version text.
 *
 *   BlockLoaderModel model(input16, derivation24);
 *   hid.setHandler([&](const Bytes &c) { return model.handleWire(c); });
 *   ...; model.image(), model.finished(), model.commands()
 *
 * Status words: 9000 done, 6985 out of order, 6700 wrong length, 6A80
 * wrong data or digest, 6D00 unknown. */
#ifndef TESTS_SIM_LOADERS_BLOCKLOADERMODEL_H
#define TESTS_SIM_LOADERS_BLOCKLOADERMODEL_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace cosapi {
namespace sim {

class BlockLoaderModel
{
public:
	using Bytes = std::vector<uint8_t>;

	struct Answer {
		Bytes data;
		uint16_t statusWord = 0x9000;
	};

	struct Command {
		uint8_t ins = 0;
		uint8_t p1 = 0;
		uint8_t p2 = 0;
		size_t dataLength = 0;   /* as the length field says */
		size_t plainLength = 0;  /* after decryption (blocks) */
		uint16_t statusWord = 0;
	};

	BlockLoaderModel(const Bytes &keyInput, const Bytes &derivationKey);

	Answer handle(const Bytes &command);
	/* data followed by the status word, as the HID loader answers. */
	Bytes handleWire(const Bytes &command);

	/* The command with this index (0 = first) is answered with status
	 * and not acted on. */
	void failAt(size_t index, uint16_t statusWord);
	void setVersion(const Bytes &text);

	Bytes image() const;
	bool finished() const;
	std::vector<Command> commands() const;

private:
	Answer handleLocked(const Bytes &command, Command &record);

	mutable std::mutex mutex_;
	Bytes key_;
	Bytes version_;
	std::map<size_t, uint16_t> faults_;
	Bytes image_;
	bool receiving_ = false;
	bool closed_ = false;
	bool finished_ = false;
	std::vector<Command> commands_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
