#include "COSAPI/DeviceIo/SerialPortProbe.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/Seams.h"

namespace cosapi {
namespace seam {

namespace {

class SystemSerialPortProbe : public SerialPortProbe
{
public:
	bool portType(const std::string &devicePath, int &type) override
	{
		/* Non-blocking and without becoming our controlling terminal: a
		 * probe must neither wait for carrier nor take over the port. */
		int fd = ::open(sysPath(devicePath).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
		if (fd < 0)
			return false;
		struct serial_struct info;
		std::memset(&info, 0, sizeof(info));
		bool ok = ::ioctl(fd, TIOCGSERIAL, &info) == 0;
		::close(fd);
		if (ok)
			type = info.type;
		return ok;
	}
};

SystemSerialPortProbe systemProbe;
std::atomic<SerialPortProbe *> currentProbe{ nullptr };

} /* namespace */

SerialPortProbe &serialPortProbe()
{
	SerialPortProbe *probe = currentProbe.load(std::memory_order_acquire);
	return probe ? *probe : systemProbe;
}

SerialPortProbe *setSerialPortProbe(SerialPortProbe *probe)
{
	return currentProbe.exchange(probe, std::memory_order_acq_rel);
}

} /* namespace seam */
} /* namespace cosapi */
