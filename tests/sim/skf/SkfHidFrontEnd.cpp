/*
 * Splits HID requests between the module-frame protocol and the APDU server: a whole, CRC-correct
 * frame with flag 0 gets a module-frame reply, either the firmware text or an unknown-command
 * status, and anything else goes to SkfApduServer::handle. The handler is installed on
 * construction and removed on destruction.
 */
#include "sim/skf/SkfHidFrontEnd.h"

#include "sim/fpmodule/FpSimCodec.h"

namespace cosapi {
namespace sim {

SkfHidFrontEnd::SkfHidFrontEnd(HidKeySim &hid, SkfApduServer &server) : hid_(hid)
{
	// The lambda holds the server by reference, so the server must outlive this object.
	hid_.setHandler([&server](const HidKeySim::Bytes &request) { return answer(server, request); });
}

SkfHidFrontEnd::~SkfHidFrontEnd()
{
	hid_.setHandler(nullptr);
}

HidKeySim::Bytes SkfHidFrontEnd::answer(SkfApduServer &server, const HidKeySim::Bytes &request)
{
	const auto frame = FpSimCodec::parseFrame(request);
	if (frame && frame->size == request.size() && frame->crcOk && frame->flag == 0) {
		if (!frame->body.empty() && frame->body[0] == kFirmwareCommand) {
			const std::string &text = server.model().settings().firmwareText;
			Bytes body{ kModuleOk };
			body.insert(body.end(), text.begin(), text.end());
			return FpSimCodec::frame(body, 0);
		}
		return FpSimCodec::frame(Bytes{ kModuleUnknownCommand }, 0);
	}
	return server.handle(request);
}

} /* namespace sim */
} /* namespace cosapi */
