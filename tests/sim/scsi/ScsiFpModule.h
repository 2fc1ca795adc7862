/* A fingerprint module behind a SCSI disk, on the device side: it answers
 * the two vendor commands of the mass-storage module channel. The write
 * command (EF 01, 14 zero bytes) carries one module frame as data-out; the
 * module checks it, decrypts the body with its channel key when the flag
 * says so, and prepares its reply frame, which the read command (EF 02, 14
 * zero bytes) returns as data-in. Any other command block ends in CHECK
 * CONDITION.
 *
 *   ScsiDeviceSim disk("Krvn");
 *   ScsiFpModule module(disk);                  // installs itself as responder
 *   module.setChannelKey(key, iv);              // optional
 *   module.setHandler([](const ScsiFpRequest &r) { return ScsiFpAnswer::ok({ 1 }); });
 *   module.requests()                           // what the host sent
 *
 * Or let a module simulator answer (its serial link takes bare frames), with
 * its device-command model on top:
 *
 *   FpModuleSim sim(FpModuleSim::Link::Serial);
 *   FpDeviceModel model(sim);
 *   module.answerWith(sim);                     // sim must outlive the use
 *
 * Thread-safe. The module frame codec is the simulator's own (FpSimCodec). */
#ifndef TESTS_SIM_SCSI_SCSIFPMODULE_H
#define TESTS_SIM_SCSI_SCSIFPMODULE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/scsi/ScsiDeviceSim.h"

namespace cosapi {
namespace sim {

class FpModuleSim;

/* One write command as the module understood it. */
struct ScsiFpRequest {
	ScsiBytes dataOut;
	bool frame = false;     /* a whole module frame at the start */
	bool crcOk = false;
	bool encrypted = false; /* flag bit 0 */
	bool decrypted = false; /* the body opened with the channel key */
	ScsiBytes body;         /* plain body (as sent when it could not be opened) */
	uint8_t command = 0;
	size_t trailing = 0;    /* data-out bytes after the frame */
};

/* The module's answer to one request. */
struct ScsiFpAnswer {
	enum class Cipher { AsRequest, Plain, Encrypted };

	uint8_t status = 0x00;
	ScsiBytes data;
	Cipher cipher = Cipher::AsRequest;
	bool badCrc = false;
	/* The exact data-in of the next read instead of a frame. */
	std::optional<ScsiBytes> raw;
	/* The write command itself fails (CHECK CONDITION). */
	bool failWrite = false;
	/* The read command fails (CHECK CONDITION). */
	bool failRead = false;

	static ScsiFpAnswer ok(ScsiBytes data = {});
	static ScsiFpAnswer withStatus(uint8_t status, ScsiBytes data = {});
	static ScsiFpAnswer rawBytes(ScsiBytes dataIn);
};

class ScsiFpModule
{
public:
	using Handler = std::function<ScsiFpAnswer(const ScsiFpRequest &)>;

	/* The disk must outlive this object's use; its responder is replaced. */
	explicit ScsiFpModule(ScsiDeviceSim &disk);

	void setChannelKey(const ScsiBytes &key, const ScsiBytes &iv);
	/* Default: status 00 and no data. */
	void setHandler(Handler handler);
	/* Hands each write's data-out to the simulator and returns what it
	 * answers; silence reads back empty, a dropped connection fails the
	 * read. Replaces the handler. */
	void answerWith(FpModuleSim &module);

	std::vector<ScsiFpRequest> requests() const;
	/* Commands the module refused and why. */
	std::vector<std::string> protocolErrors() const;

	/* The fixed command blocks. */
	static ScsiBytes writeCommandBlock();
	static ScsiBytes readCommandBlock();

private:
	ScsiReply execute(const ScsiCommand &command);
	ScsiReply takeWrite(const ScsiCommand &command);
	ScsiReply takeRead();
	ScsiReply refuse(const std::string &why);

	mutable std::mutex mutex_;
	ScsiBytes key_;
	ScsiBytes iv_;
	Handler handler_;
	std::optional<ScsiBytes> pending_;
	bool failNextRead_ = false;
	std::vector<ScsiFpRequest> requests_;
	std::vector<std::string> errors_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
