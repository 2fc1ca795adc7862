/*
 * Makes an FpModuleSim answer the HID key's requests. Each request is fed to the module; a dropped
 * link becomes a read failure, and otherwise any output becomes the payload. The destructor
 * removes the handler.
 */
#include "sim/hidkey/HidFpModuleBridge.h"

namespace cosapi {
namespace sim {

HidFpModuleBridge::HidFpModuleBridge(HidKeySim &hid, FpModuleSim &module) : hid_(hid)
{
	FpModuleSim *target = &module;
	hid_.setAnswerHandler([target](const HidKeySim::Bytes &request) {
		target->feed(request.data(), request.size());
		bool dropped = false;
		Bytes reply = target->takeOutput(dropped);
		HidKeySim::Answer answer;
		if (dropped)
			answer.readFailure = DEVIO_COMMUNICATE_FAIL;
		else if (!reply.empty())
			answer.payload = std::move(reply);
		return answer;
	});
}

HidFpModuleBridge::~HidFpModuleBridge()
{
	hid_.setAnswerHandler(nullptr);
}

} /* namespace sim */
} /* namespace cosapi */
