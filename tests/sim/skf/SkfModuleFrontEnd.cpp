/*
 * Routes each simulator request to the APDU server. A module frame with the firmware command gets
 * the model's firmware text, and any other request body is dispatched as an APDU, with its reply
 * data and status word sent back.
 */
#include "sim/skf/SkfModuleFrontEnd.h"

namespace cosapi {
namespace sim {

SkfModuleFrontEnd::SkfModuleFrontEnd(FpModuleSim &sim, SkfApduServer &server) : sim_(sim)
{
	sim_.setHandler([&server](const FpRequest &request) { return answer(server, request); });
}

SkfModuleFrontEnd::~SkfModuleFrontEnd()
{
	sim_.setHandler(nullptr);
}

FpReply SkfModuleFrontEnd::answer(SkfApduServer &server, const FpRequest &request)
{
	if (request.moduleFrame && request.command == kFirmwareCommand) {
		const std::string &text = server.model().settings().firmwareText;
		return FpReply::ok(Bytes(text.begin(), text.end()));
	}
	const SkfKeyModel::Reply r = server.dispatch(request.body);
	return FpReply::apdu(r.data, r.sw);
}

} /* namespace sim */
} /* namespace cosapi */
