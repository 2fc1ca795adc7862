/* Serves the SKF key behind the Taveno framing: a frame with command word
 * 70 04 carries one APDU, whose reply data and status word go back as the
 * reply body; any other command word is refused with frame status 5.
 * Installs itself as the device's front end while it lives. */
#ifndef TESTS_SIM_SKF_SKFTAVENOFRONTEND_H
#define TESTS_SIM_SKF_SKFTAVENOFRONTEND_H

#include "sim/skf/SkfApduServer.h"
#include "sim/taveno/TavenoSimDevice.h"

namespace cosapi {
namespace sim {

class SkfTavenoFrontEnd
{
public:
	static constexpr uint16_t kStatusTypeInvalid = 5;

	SkfTavenoFrontEnd(TavenoSimDevice &device, SkfApduServer &server);
	~SkfTavenoFrontEnd();

	SkfTavenoFrontEnd(const SkfTavenoFrontEnd &) = delete;
	SkfTavenoFrontEnd &operator=(const SkfTavenoFrontEnd &) = delete;

	static TavenoSimDevice::Answer answer(SkfApduServer &server, const TavenoRequest &request);

private:
	TavenoSimDevice &device_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
