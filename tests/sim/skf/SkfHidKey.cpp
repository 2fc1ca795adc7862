/*
 * Assembles the simulated key with channel byte D0 in the HID layout. Members are built in
 * declaration order, so each part exists before any part that takes a reference to it.
 */
#include "sim/skf/SkfHidKey.h"

namespace cosapi {
namespace sim {

namespace {

HidKeySim::Layout skfLayout()
{
	HidKeySim::Layout layout;
	layout.commandByte = SkfHidKey::kChannelByte;
	return layout;
}

} /* namespace */

SkfHidKey::SkfHidKey(const SkfKeyModel::Settings &settings)
	: model(settings), server(model), hid(skfLayout()), sim(FpModuleSim::Link::Serial),
	  frontEnd(sim, server), bridge(hid, sim), endpoint(hid)
{
}

SkfHidKey::~SkfHidKey() = default;

} /* namespace sim */
} /* namespace cosapi */
