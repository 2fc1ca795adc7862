/* Lists the machine's serial ports from sysfs. */
#ifndef COSAPI_DEVICEIO_SERIALPORTENUMERATOR_H
#define COSAPI_DEVICEIO_SERIALPORTENUMERATOR_H

#include <stddef.h>

#include <string>
#include <vector>

#include "COSAPI/DeviceIo/DeviceIoRet.h"

namespace cosapi {

class SerialPortEnumerator
{
public:
	/* Device node paths ("/dev/" + name): ports of other drivers first,
	 * then the legacy 8250 ports that have a UART behind them, each group
	 * in reverse directory order. */
	static std::vector<std::string> ports();

	/* The driver of a tty class directory: the last component of the
	 * target of "<dir>/device/driver", or "" when there is none. */
	static std::string driverOf(const std::string &ttyDir);

	/* Writes the paths, each NUL-ended, plus a final NUL into buffer (whose
	 * capacity *length gives), then the needed length and the count. A null
	 * buffer only asks for the length and the count. */
	static DeviceIoRet report(const std::vector<std::string> &paths, char *buffer,
				  size_t *length, size_t *count);
};

} /* namespace cosapi */

#endif
