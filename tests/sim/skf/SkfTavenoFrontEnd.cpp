/*
 * Answers Taveno requests through the APDU server while installed. Only command word 70 04 is
 * served, its body handled as one APDU; any other word gets status kStatusTypeInvalid and an empty
 * body.
 */
#include "sim/skf/SkfTavenoFrontEnd.h"

namespace cosapi {
namespace sim {

SkfTavenoFrontEnd::SkfTavenoFrontEnd(TavenoSimDevice &device, SkfApduServer &server)
	: device_(device)
{
	device_.setFrontEnd(
		[&server](const TavenoRequest &request) { return answer(server, request); });
}

SkfTavenoFrontEnd::~SkfTavenoFrontEnd()
{
	device_.setFrontEnd(nullptr);
}

TavenoSimDevice::Answer SkfTavenoFrontEnd::answer(SkfApduServer &server,
						  const TavenoRequest &request)
{
	TavenoSimDevice::Answer a;
	if (request.commandWord[0] != 0x70 || request.commandWord[1] != 0x04) {
		a.status = kStatusTypeInvalid;
		return a;
	}
	const SkfApduServer::Bytes reply = server.handle(request.body);
	a.body.assign(reply.begin(), reply.end());
	return a;
}

} /* namespace sim */
} /* namespace cosapi */
