/* A disk of the sector channel family on the device side, on top of a
 * ScsiDeviceSim: framed command sectors under the vendor write block,
 * answer sectors under the vendor read block (idle until the disk has an
 * answer), and raw vendor commands routed by their command-block prefix.
 * The family models (fingerprint disk, Lumo disk, secure disk, loader) put
 * their handlers on it; the disk itself keeps the cipher, the pending
 * answers and a log of every command block it received.
 *
 *   ScsiDeviceSim scsi("KRVN", "FPDisk");
 *   DiskSim disk(scsi);                  // installs itself as responder
 *   disk.setKey(key); disk.setChannelEnciphered(true);
 *   disk.onCommand(0x05, [](const DiskBytes &) { return DiskSim::reply(DiskAnswer::ok({ 1, 2 })); });
 *   disk.onRawRead(DiskBlock::exact({ 0x3C, 0x06, 0x01 }), DiskCipher::Plain,
 *                  [](const DiskBytes &cdb, size_t n) { ... });
 *
 * A command block that matches no registered block is refused (CHECK
 * CONDITION, ILLEGAL REQUEST) and recorded, as a disk refuses a command it
 * does not know. Thread-safe; handlers run without the disk's lock held. */
#ifndef TESTS_SIM_DISK_DISKSIM_H
#define TESTS_SIM_DISK_DISKSIM_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/disk/DiskBlock.h"
#include "sim/disk/DiskSimCodec.h"
#include "sim/scsi/ScsiDeviceSim.h"

namespace cosapi {
namespace sim {

/* One answer sector the disk hands to a read of the framed exchange. */
struct DiskAnswer {
	bool idle = false;
	uint8_t status = 0x00;
	DiskBytes data;
	/* Overrides: the exact sector (before enciphering), a broken CRC. */
	std::optional<DiskBytes> sector;
	bool badCrc = false;

	static DiskAnswer ok(DiskBytes data = {});
	static DiskAnswer withStatus(uint8_t status, DiskBytes data = {});
	static DiskAnswer idleSector();
	static DiskAnswer rawSector(DiskBytes sector);
};

/* How the data of a raw vendor command travels. */
enum class DiskCipher {
	Channel, /* enciphered when the disk's channel is */
	Always,  /* always under the disk's key */
	Plain,   /* never */
};

/* One command block the disk received, with its data as the disk read it
 * (deciphered where it was enciphered). */
struct DiskCdb {
	DiskBytes cdb;
	bool write = false;
	DiskBytes data;
	size_t readLength = 0;
};

class DiskSim
{
public:
	using Answers = std::vector<DiskAnswer>;
	using CommandHandler = std::function<Answers(const DiskBytes &body)>;
	/* False: the command fails (CHECK CONDITION). */
	using RawWrite = std::function<bool(const DiskBytes &cdb, const DiskBytes &data)>;
	/* Nothing: the command fails. Shorter data is zero-filled. */
	using RawRead = std::function<std::optional<DiskBytes>(const DiskBytes &cdb, size_t length)>;

	/* The disk must outlive this object's use; its responder is replaced. */
	explicit DiskSim(ScsiDeviceSim &scsi);

	static Answers reply(DiskAnswer answer) { return Answers{ std::move(answer) }; }

	void setKey(const DiskBytes &key);
	void setChannelEnciphered(bool enciphered);
	bool channelEnciphered() const;

	/* Handler of a disk command; command 00 carries APDUs. Its answers are
	 * handed out one per read; a new command drops what is left. */
	void onCommand(uint8_t command, CommandHandler handler);
	/* Handler of raw-stream sectors. */
	void onStream(CommandHandler handler);
	/* Raw vendor commands whose block matches; of several matches the one
	 * that pins down the most bytes wins. */
	void onRawWrite(const DiskBlock &block, DiskCipher cipher, RawWrite handler);
	void onRawRead(const DiskBlock &block, DiskCipher cipher, RawRead handler);
	/* The same for any block that starts with the prefix. */
	void onRawWrite(const DiskBytes &prefix, DiskCipher cipher, RawWrite handler);
	void onRawRead(const DiskBytes &prefix, DiskCipher cipher, RawRead handler);

	/* Answers for the next reads, in place of what is pending. */
	void script(Answers answers);

	std::vector<DiskCdb> log() const;
	/* Framed command sectors received, deciphered and parsed. */
	std::vector<DiskSector> sectors() const;
	/* Commands the disk refused and why. */
	std::vector<std::string> protocolErrors() const;
	/* Command blocks that matched no registered block, as received. */
	std::vector<DiskBytes> unknownBlocks() const;
	void clearLog();

	static const DiskBytes &writeBlock();
	static const DiskBytes &readBlock();

private:
	struct Raw {
		DiskBlock block;
		DiskCipher cipher;
		RawWrite write;
		RawRead read;
	};

	ScsiReply execute(const ScsiCommand &command);
	ScsiReply framedWrite(const ScsiCommand &command);
	ScsiReply framedRead(const ScsiCommand &command);
	ScsiReply raw(const ScsiCommand &command);
	ScsiReply refuse(const std::string &why);
	bool enciphers(DiskCipher cipher) const;
	DiskBytes sectorOf(const DiskAnswer &answer) const;

	mutable std::mutex mutex_;
	DiskBytes key_;
	bool channel_ = false;
	std::vector<std::pair<uint8_t, CommandHandler>> commands_;
	CommandHandler stream_;
	std::vector<Raw> raws_;
	std::deque<DiskAnswer> pending_;
	uint8_t lastCommand_ = 0;
	std::vector<DiskCdb> log_;
	std::vector<DiskSector> sectors_;
	std::vector<std::string> errors_;
	std::vector<DiskBytes> unknown_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
