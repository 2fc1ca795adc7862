/* The device end of a serial line, on a pseudo-terminal.
 *
 * The host code opens path() (the slave node) as it would a UART and runs
 * its real termios calls on it; the test plays the device on the master:
 *
 *     cosapi::sim::PtyDevice dev;
 *     SerialComm_Connect_Ex(dev.path().c_str(), &ctx, &handle);
 *     auto request = dev.read(5, 1000);       // what the host wrote
 *     dev.write({ 0x01, 0x02 });              // the reply
 *     struct termios line = dev.lineSettings(); // as the host set them
 *
 * Module simulators build on it by answering what read() returns. */
#ifndef TESTS_SIM_SERIAL_PTYDEVICE_H
#define TESTS_SIM_SERIAL_PTYDEVICE_H

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cosapi {
namespace sim {

class PtyDevice
{
public:
	/* Opens a fresh pair; throws std::system_error when it cannot. */
	PtyDevice();
	~PtyDevice();
	PtyDevice(const PtyDevice &) = delete;
	PtyDevice &operator=(const PtyDevice &) = delete;

	/* The slave node the host opens, e.g. "/dev/pts/3". */
	const std::string &path() const { return path_; }
	/* The master descriptor (non-blocking), for tests that poll it. */
	int masterFd() const { return master_; }

	/* Bytes the host wrote: returns once count bytes have arrived or
	 * timeoutMs has passed, whichever is first (so possibly fewer). */
	std::vector<uint8_t> read(size_t count, int timeoutMs);
	/* Whatever the host wrote that is waiting now, after waiting at most
	 * timeoutMs for the first byte. */
	std::vector<uint8_t> readAvailable(int timeoutMs);

	/* Sends bytes to the host, all of them, waiting while the line is full.
	 * False when the line is gone or stays full for timeoutMs. */
	bool write(const void *data, size_t length, int timeoutMs = 5000);
	bool write(const std::vector<uint8_t> &data, int timeoutMs = 5000)
	{
		return write(data.data(), data.size(), timeoutMs);
	}

	/* The slave's current termios record, i.e. the line as the host set it. */
	struct termios lineSettings() const;
	/* Puts a line setting on the slave, e.g. to start from a dirty state. */
	void setLineSettings(const struct termios &line);

	/* Closes the master: the host sees its device vanish (hang-up). */
	void hangUp();

private:
	int master_ = -1;
	std::string path_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
