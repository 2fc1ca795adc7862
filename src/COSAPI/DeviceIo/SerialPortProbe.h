/* The question enumeration asks a legacy 8250 port: is there a UART behind
 * the node? Behind a seam so that tests can answer it without hardware. */
#ifndef COSAPI_DEVICEIO_SERIALPORTPROBE_H
#define COSAPI_DEVICEIO_SERIALPORTPROBE_H

#include <string>

namespace cosapi {
namespace seam {

class SerialPortProbe
{
public:
	virtual ~SerialPortProbe() = default;
	/* Asks the serial driver for the port description of the device node
	 * (TIOCGSERIAL). Returns false when the node cannot be opened or the
	 * query fails; otherwise type holds the reported port type
	 * (0 = PORT_UNKNOWN: no UART). */
	virtual bool portType(const std::string &devicePath, int &type) = 0;
};

/* Current probe; never null. */
SerialPortProbe &serialPortProbe();

/* Replace the probe (nullptr restores the system one); returns the previous
 * one. The caller keeps ownership and keeps it alive while set. */
SerialPortProbe *setSerialPortProbe(SerialPortProbe *probe);

} /* namespace seam */
} /* namespace cosapi */

#endif
