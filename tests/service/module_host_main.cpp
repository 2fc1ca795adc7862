/* Serves an emulated match-on-chip module on a umockdev bus and runs a
 * command (the framework's service, in the harness) in that bus's
 * environment, so that the command's libusb finds the module and its
 * transfers reach this process's module simulator.
 *
 *   umockdev-wrapper kvbio_module_host CONTROL -- COMMAND [ARG...]
 *
 * CONTROL is a FIFO this program creates; each line written to it replaces
 * the touches the sensor still has for the next state queries:
 *   touch good:7 good:7 bad none redundant     (good:N is finger N)
 *   touch                                      (no finger: the module waits)
 *   slots PATH                                 (writes "slot finger" lines of
 *                                               the enrolled slots to PATH)
 *   drop                                       (every request fails as if the
 *                                               connection dropped; the module
 *                                               stays on the bus)
 *   answer                                     (it answers again)
 * The program ends with the command's exit status; SIGTERM is passed on to
 * the command.
 *
 *   umockdev-wrapper kvbio_module_host --moh CONTROL -- COMMAND [ARG...]
 * serves a match-on-host module (0x1030) instead: each touch line becomes
 * the frames of the image fetches, a lifted finger first, then per word an
 * impression of the generated finger N (a new one each time), a bad image
 * or "no finger" ("redundant" repeats the last impression). */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/UsbDeviceIds.h"
#include "sim/fpmodule/FpDeviceModel.h"
#include "sim/fpmodule/FpFingerModel.h"
#include "sim/fpmodule/FpImageModel.h"
#include "sim/fpmodule/FpImageSource.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpUsbEndpoint.h"
#include "sim/usb/UsbTestbed.h"

namespace {

using namespace cosapi::sim;

constexpr uint16_t kProduct = 0x0F09;
constexpr uint16_t kHostMatchingProduct = 0x1030;
constexpr uint64_t kImageSeed = 0x5e41ce;

volatile sig_atomic_t g_child = 0;

void passOn(int sig)
{
	if (g_child > 0)
		kill(g_child, sig);
}

/* A module without the secure channel: the service's driver uses its own
 * built-in channel key material, which this test module does not hold. */
FpDeviceModel::Identity moduleIdentity()
{
	FpDeviceModel::Identity id;
	id.feature = { 0x00, 0x00, 0x00, 0x01 };
	id.recordCapacity = 0x20;
	id.firstRecordIndex = 0x00;
	const std::string serial = "SN-SERVICE-HARNESS-MODULE-000001";
	id.serial.assign(serial.begin(), serial.end());
	id.productBlock = std::vector<unsigned char>(64, 0xEE);
	const std::string version = "KVFP-Z7 V1.12";
	id.firmwareVersion.assign(version.begin(), version.end());
	for (unsigned char i = 0; i < 20; ++i)
		id.chipId.push_back(static_cast<unsigned char>(0xC0 + i));
	id.moduleValue = 0x07;
	return id;
}

bool parseTouch(const std::string &word, Touch &out)
{
	if (word.rfind("good:", 0) == 0) {
		char *end = nullptr;
		const long finger = std::strtol(word.c_str() + 5, &end, 10);
		if (!end || *end || finger < 0 || finger > 255)
			return false;
		out = Touch::good(static_cast<int>(finger));
	} else if (word == "bad") {
		out = Touch::badImage();
	} else if (word == "none") {
		out = Touch::noFinger();
	} else if (word == "redundant") {
		out = Touch::redundant();
	} else {
		return false;
	}
	return true;
}

/* Written aside and renamed, so a reader never sees half a list. */
void writeSlots(const std::string &path, const FpFingerModel &fingers)
{
	const std::string aside = path + ".part";
	FILE *f = std::fopen(aside.c_str(), "w");
	if (!f) {
		std::perror("module host: slots");
		return;
	}
	for (size_t slot = 0; slot < FpFingerConfig{}.capacity; ++slot)
		if (const std::optional<int> finger = fingers.slotFinger(slot))
			std::fprintf(f, "%zu %d\n", slot, *finger);
	std::fclose(f);
	std::rename(aside.c_str(), path.c_str());
}

void handleLine(const std::string &line, FpFingerModel &fingers)
{
	std::istringstream in(line);
	std::string verb;
	in >> verb;
	if (verb == "slots") {
		std::string path;
		in >> path;
		if (!path.empty())
			writeSlots(path, fingers);
		return;
	}
	if (verb != "touch") {
		if (!verb.empty())
			std::fprintf(stderr, "module host: unknown control line: %s\n", line.c_str());
		return;
	}
	std::vector<Touch> touches;
	for (std::string word; in >> word;) {
		Touch t = Touch::noFinger();
		if (!parseTouch(word, t)) {
			std::fprintf(stderr, "module host: bad touch: %s\n", word.c_str());
			return;
		}
		touches.push_back(t);
	}
	fingers.clearTouches();
	fingers.touch(touches);
}

/* The "drop" and "answer" lines: the module stops and resumes answering. */
bool switchedAnswers(const std::string &line, FpModuleSim &sim)
{
	std::istringstream in(line);
	std::string verb;
	in >> verb;
	if (verb != "drop" && verb != "answer")
		return false;
	sim.dropReplies(verb == "drop");
	return true;
}

/* The match-on-host module's sensor: generated impressions. */
class ImageSensor
{
public:
	explicit ImageSensor(FpImageModel &images)
		: images_(images), source_(kImageSeed, FpImageSource::Sensor::Wide120x25)
	{
	}

	void handleLine(const std::string &line)
	{
		std::istringstream in(line);
		std::string verb;
		in >> verb;
		if (verb != "touch") {
			if (!verb.empty() && verb != "slots")
				std::fprintf(stderr, "module host: unknown control line: %s\n", line.c_str());
			return;
		}
		std::vector<Frame> frames{ Frame::waiting() };
		for (std::string word; in >> word;) {
			Touch t = Touch::noFinger();
			if (!parseTouch(word, t)) {
				std::fprintf(stderr, "module host: bad touch: %s\n", word.c_str());
				return;
			}
			switch (t.kind) {
			case Touch::Kind::Good:
				last_ = source_.impression(uint32_t(t.finger), next_[t.finger]++);
				frames.push_back(Frame::image(last_));
				break;
			case Touch::Kind::Redundant:
				if (!last_.empty())
					frames.push_back(Frame::image(last_));
				break;
			case Touch::Kind::BadImage: frames.push_back(Frame::badImage()); break;
			default: frames.push_back(Frame::noFinger()); break;
			}
		}
		images_.discardFrames();
		if (frames.size() > 1)
			images_.present(frames);
	}

private:
	FpImageModel &images_;
	FpImageSource source_;
	std::map<int, uint32_t> next_;
	Bytes last_;
};

template <class Handler>
int runCommand(char **argv, const char *control, Handler handle)
{
	const int fd = open(control, O_RDWR | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0) {
		std::perror("module host: control FIFO");
		return 2;
	}
	const pid_t child = fork();
	if (child < 0) {
		std::perror("module host: fork");
		return 2;
	}
	if (child == 0) {
		execvp(argv[0], argv);
		std::perror("module host: exec");
		_exit(127);
	}
	g_child = child;
	signal(SIGTERM, passOn);
	signal(SIGINT, passOn);

	std::string pending;
	for (;;) {
		int status = 0;
		const pid_t done = waitpid(child, &status, WNOHANG);
		if (done == child) {
			close(fd);
			return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
		}
		pollfd p{ fd, POLLIN, 0 };
		if (poll(&p, 1, 100) <= 0)
			continue;
		char buf[512];
		const ssize_t n = read(fd, buf, sizeof(buf));
		if (n <= 0)
			continue;
		pending.append(buf, static_cast<size_t>(n));
		for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
			handle(pending.substr(0, eol));
			pending.erase(0, eol + 1);
		}
	}
}

} /* namespace */

int main(int argc, char **argv)
{
	const bool hostMatching = argc > 1 && std::strcmp(argv[1], "--moh") == 0;
	if (hostMatching) {
		--argc;
		++argv;
	}
	if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
		std::fprintf(stderr, "usage: %s [--moh] CONTROL -- COMMAND [ARG...]\n", argv[0]);
		return 2;
	}
	const char *control = argv[1];
	unlink(control);
	if (mkfifo(control, 0600) != 0) {
		std::perror("module host: mkfifo");
		return 2;
	}

	FpModuleSim sim(FpModuleSim::Link::Usb);
	FpDeviceModel model(sim);
	model.setIdentity(moduleIdentity());
	FpUsbEndpoint endpoint(sim);
	UsbTestbed bed;
	if (!bed.redirected()) {
		std::fprintf(stderr, "module host: run under umockdev-wrapper\n");
		return 2;
	}
	/* The command finds the bus through the environment umockdev set. */
	int status = 0;
	if (hostMatching) {
		FpImageModel images(sim, &model);
		ImageSensor sensor(images);
		bed.addDevice(UsbDeviceDesc::vendorClass(COSAPI_USB_VID_MAKER, kHostMatchingProduct, 5),
			      &endpoint);
		status = runCommand(argv + 3, control, [&](const std::string &line) {
			if (!switchedAnswers(line, sim))
				sensor.handleLine(line);
		});
	} else {
		FpFingerModel fingers(sim, &model);
		bed.addDevice(UsbDeviceDesc::vendorClass(COSAPI_USB_VID_MAKER, kProduct, 5), &endpoint);
		status = runCommand(argv + 3, control, [&](const std::string &line) {
			if (!switchedAnswers(line, sim))
				handleLine(line, fingers);
		});
	}
	unlink(control);
	return status;
}
