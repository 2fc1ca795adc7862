/*
 * Acts as the responder of a ScsiDeviceSim and answers the two fixed vendor command blocks under
 * one mutex. A write parses and logs the frame, asks the handler for an answer and stores the
 * encoded reply in pending_. The next read returns that reply and clears it. Refusals become CHECK
 * CONDITION with sense data, and their reasons are logged in errors_.
 */
#include "sim/scsi/ScsiFpModule.h"

#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSimCodec.h"

namespace cosapi {
namespace sim {

namespace {

constexpr uint8_t kIllegalRequest = 0x05;
constexpr uint8_t kInvalidField = 0x24;
constexpr uint8_t kCommandSequenceError = 0x2C;

// 16 bytes: EF, the given second byte, then 14 zeros.
ScsiBytes commandBlock(uint8_t second)
{
	ScsiBytes block(16, 0x00);
	block[0] = 0xEF;
	block[1] = second;
	return block;
}

} /* namespace */

ScsiFpAnswer ScsiFpAnswer::ok(ScsiBytes data)
{
	return withStatus(0x00, std::move(data));
}

ScsiFpAnswer ScsiFpAnswer::withStatus(uint8_t status, ScsiBytes data)
{
	ScsiFpAnswer answer;
	answer.status = status;
	answer.data = std::move(data);
	return answer;
}

ScsiFpAnswer ScsiFpAnswer::rawBytes(ScsiBytes dataIn)
{
	ScsiFpAnswer answer;
	answer.raw = std::move(dataIn);
	return answer;
}

ScsiFpModule::ScsiFpModule(ScsiDeviceSim &disk)
{
	// The responder captures this, so the disk must not execute commands after this object is
	// gone.
	disk.respondWith([this](const ScsiCommand &command) { return execute(command); });
}

void ScsiFpModule::setChannelKey(const ScsiBytes &key, const ScsiBytes &iv)
{
	std::lock_guard<std::mutex> lock(mutex_);
	key_ = key;
	iv_ = iv;
}

void ScsiFpModule::setHandler(Handler handler)
{
	std::lock_guard<std::mutex> lock(mutex_);
	handler_ = std::move(handler);
}

void ScsiFpModule::answerWith(FpModuleSim &module)
{
	FpModuleSim *target = &module;
	setHandler([target](const ScsiFpRequest &request) {
		target->feed(request.dataOut.data(), request.dataOut.size());
		bool dropped = false;
		// Whatever the simulator answers, empty included, becomes the raw data-in of the next
		// read. A dropped connection also makes that read fail.
		Bytes reply = target->takeOutput(dropped);
		ScsiFpAnswer answer = ScsiFpAnswer::rawBytes(ScsiBytes(reply.begin(), reply.end()));
		answer.failRead = dropped;
		return answer;
	});
}

std::vector<ScsiFpRequest> ScsiFpModule::requests() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return requests_;
}

std::vector<std::string> ScsiFpModule::protocolErrors() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return errors_;
}

ScsiBytes ScsiFpModule::writeCommandBlock()
{
	return commandBlock(0x01);
}

ScsiBytes ScsiFpModule::readCommandBlock()
{
	return commandBlock(0x02);
}

// Caller holds mutex_.
ScsiReply ScsiFpModule::refuse(const std::string &why)
{
	errors_.push_back(why);
	ScsiReply reply;
	reply.status = ScsiDeviceSim::kCheckCondition;
	reply.sense = ScsiDeviceSim::senseData(kIllegalRequest, kInvalidField, 0);
	return reply;
}

ScsiReply ScsiFpModule::execute(const ScsiCommand &command)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Matching needs the whole 16-byte block, so a 12-byte or nonzero-padded variant is refused.
	if (command.commandBlock == writeCommandBlock()) {
		if (!command.toDevice)
			return refuse("write command without data-out");
		return takeWrite(command);
	}
	if (command.commandBlock == readCommandBlock()) {
		if (command.toDevice)
			return refuse("read command with data-out");
		return takeRead();
	}
	return refuse("unknown command block");
}

ScsiReply ScsiFpModule::takeWrite(const ScsiCommand &command)
{
	ScsiFpRequest request;
	request.dataOut = command.dataOut;
	const auto frame = FpSimCodec::parseFrame(command.dataOut);
	if (frame) {
		request.frame = true;
		request.crcOk = frame->crcOk;
		request.encrypted = frame->flag & 0x01;
		// Bytes after the first parsed frame are only counted, never parsed.
		request.trailing = command.dataOut.size() - frame->size;
		request.body = frame->body;
		// Decryption is tried only with a key. If it fails, body keeps the bytes as sent and
		// decrypted stays false.
		if (request.encrypted && !key_.empty()) {
			const auto plain = FpSimCodec::sm4Decrypt(key_, iv_, frame->body);
			if (plain) {
				request.body = *plain;
				request.decrypted = true;
			}
		}
		if (!request.body.empty())
			request.command = request.body[0];
	}
	requests_.push_back(request);

	// The handler runs with mutex_ held.
	const ScsiFpAnswer answer = handler_ ? handler_(request) : ScsiFpAnswer::ok();
	// A refused write also drops any earlier unread reply, so the next read gets a sequence error.
	if (answer.failWrite) {
		pending_.reset();
		return refuse("write refused by the script");
	}
	// Set on every write, so a failRead from one answer does not outlast the next write.
	failNextRead_ = answer.failRead;
	// Raw bytes skip framing, status and encryption entirely.
	if (answer.raw) {
		pending_ = answer.raw;
		return ScsiReply{};
	}
	// The reply body is the status byte followed by the data, e.g. status 00 and data {1} give
	// {00, 01}.
	ScsiBytes body(1, answer.status);
	body.insert(body.end(), answer.data.begin(), answer.data.end());
	// AsRequest encrypts only when the request's flag bit was set; Encrypted always needs a key.
	const bool encrypt = answer.cipher == ScsiFpAnswer::Cipher::Encrypted ||
			     (answer.cipher == ScsiFpAnswer::Cipher::AsRequest && request.encrypted);
	uint8_t flag = 0x00;
	if (encrypt) {
		const auto sealed = FpSimCodec::sm4Encrypt(key_, iv_, body);
		if (!sealed)
			return refuse("no channel key to encrypt the reply");
		body = *sealed;
		flag = 0x01;
	}
	ScsiBytes wire = FpSimCodec::frame(body, flag);
	// Flipping the lowest bit of the last frame byte spoils the frame's check.
	if (answer.badCrc)
		wire.back() ^= 0x01;
	pending_ = wire;
	return ScsiReply{};
}

ScsiReply ScsiFpModule::takeRead()
{
	// The scripted failure also discards the prepared reply.
	if (failNextRead_) {
		failNextRead_ = false;
		pending_.reset();
		return refuse("read refused by the script");
	}
	if (!pending_) {
		errors_.push_back("read without a request");
		ScsiReply reply;
		reply.status = ScsiDeviceSim::kCheckCondition;
		reply.sense = ScsiDeviceSim::senseData(kIllegalRequest, kCommandSequenceError, 0);
		return reply;
	}
	ScsiReply reply;
	reply.data = *pending_;
	// Each reply can be read only once; a second read reports a command sequence error.
	pending_.reset();
	return reply;
}

} /* namespace sim */
} /* namespace cosapi */
