/* The boot loader of a vendor-class USB fingerprint module, on the device
 * side of the wire, for tests. Plug it in with FpSimDevice.
 *
 * Every request arrives as one "KRVN"-tagged transfer. The text loader takes
 * each payload as one command line and answers with a module frame whose
 * first body byte is its status (0x00, or 0xFF when the line is a module
 * frame with a wrong CRC). The block loader takes APDUs (extended lengths
 * without marker) and answers with data and a status word:
 *
 *   00 32 00 00  begin     waiting/any  -> receiving, image cleared
 *   00 32 01 00  block     receiving, Lc 4098, byte sum of the 4096 bytes
 *                          high byte first; appended to the image
 *   00 32 02 00  end       receiving -> ended
 *   00 33 00 00  finish    ended -> finished
 *   00 4F 00 00  erase     any -> erased, waiting
 *   00 30 / 00 31          serial number / feature bytes
 *
 * Out of order 6985, wrong length 6700, wrong sum 6A80, unknown 6D00.
 *
 *   FpLoaderSim sim(FpLoaderSim::Kind::Blocks);
 *   sim.faultAt(2, LoaderFault::withStatus(0x6581)); // third write
 *   FpSimDevice dev(sim);
 *   ...; sim.image(), sim.state(), sim.requests(), sim.transfers()
 *
 * Faults are keyed by the number of the write that brings the request
 * (0 = the first write; resends and failed writes count) and replace its
 * normal handling: the request is then not acted on (a Cut reply excepted,
 * which is the normal answer made short). */
#ifndef TESTS_SIM_FPLOADER_FPLOADERSIM_H
#define TESTS_SIM_FPLOADER_FPLOADERSIM_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/fpmodule/FpSimCodec.h"
#include "sim/fpmodule/FpSimEndpoint.h"

namespace cosapi {
namespace sim {

struct LoaderFault {
	enum class Kind {
		Status,    /* this status (byte or word) and data instead */
		Silence,   /* no reply: the read times out */
		Drop,      /* the read fails with COMMUNICATE_FAIL */
		Raw,       /* these exact bytes as the reply transfer */
		Cut,       /* the normal reply, cut to cutTo bytes */
		FailWrite, /* the write fails with writeError and is not taken */
	};

	Kind kind = Kind::Status;
	uint16_t status = 0;
	Bytes data;
	Bytes raw;
	size_t cutTo = 0;
	DeviceIoRet writeError = DEVIO_COMMUNICATE_FAIL;

	static LoaderFault withStatus(uint16_t status, Bytes data = {});
	static LoaderFault silence();
	static LoaderFault drop();
	static LoaderFault rawReply(Bytes wire);
	static LoaderFault cut(size_t length);
	static LoaderFault failWrite(DeviceIoRet code);
};

struct LoaderRequest {
	Bytes payload;          /* the bytes behind the tag */
	bool tagged = false;
	bool faulted = false;   /* a fault answered it */
	/* Block loader: the APDU as understood. */
	int apduCase = 0;       /* 0: not an APDU */
	uint8_t ins = 0;
	uint8_t p1 = 0;
	Bytes data;
	uint16_t statusWord = 0;
	/* Text loader: the status answered. */
	uint8_t status = 0;
};

struct LoaderTransfer {
	uint32_t mode = 0;
	uint64_t atMs = 0;      /* clock seam time */
	Bytes written;
	Bytes delivered;
	DeviceIoRet result = DEVIO_OK;
};

class FpLoaderSim : public FpSimEndpoint
{
public:
	enum class Kind { TextLines, Blocks };
	enum class State { Waiting, Receiving, Ended, Finished };

	explicit FpLoaderSim(Kind kind);

	FpLoaderSim(const FpLoaderSim &) = delete;
	FpLoaderSim &operator=(const FpLoaderSim &) = delete;

	/* --- script --- */
	void faultAt(size_t request, LoaderFault fault);
	void setSerialNumber(const Bytes &serial);
	void setFeatureBytes(const Bytes &feature);

	/* --- transport side --- */
	DeviceIoRet sendCmd(const _deviceContext *ctx, const uint8_t *in, size_t inLength,
			    uint8_t *out, size_t *outLength) override;

	/* --- records --- */
	std::vector<LoaderTransfer> transfers() const;
	std::vector<LoaderRequest> requests() const;
	/* Text loader: the command lines taken, in order. */
	std::vector<Bytes> lines() const;
	/* Block loader: the blocks taken, joined, and the sums they carried. */
	Bytes image() const;
	std::vector<uint16_t> blockSums() const;
	State state() const;
	bool erased() const;
	std::vector<std::string> protocolErrors() const;

private:
	struct Outgoing {
		Bytes bytes;
		bool drop = false;
	};

	DeviceIoRet write(const uint8_t *in, size_t inLength);
	DeviceIoRet read(uint8_t *out, size_t *outLength, Bytes &delivered);
	/* The normal answer's payload (behind the tag). */
	Bytes answerLine(LoaderRequest &request);
	Bytes answerApdu(LoaderRequest &request);
	Bytes replyPayload(uint16_t status, const Bytes &data) const;

	const Kind kind_;
	mutable std::mutex mutex_;
	std::map<size_t, LoaderFault> faults_;
	Bytes serial_;
	Bytes feature_;
	size_t writeAttempts_ = 0;

	State state_ = State::Waiting;
	bool erased_ = false;
	Bytes image_;
	std::vector<uint16_t> sums_;
	std::vector<Bytes> lines_;
	std::deque<Outgoing> out_;

	std::vector<LoaderTransfer> transfers_;
	std::vector<LoaderRequest> requests_;
	std::vector<std::string> errors_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
