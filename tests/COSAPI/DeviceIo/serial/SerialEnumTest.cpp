/* Serial port enumeration over a fake sysfs tree, with the 8250 probe
 * answered by the test. */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/SerialComm.h"
#include "COSAPI/DeviceIo/SerialPortProbe.h"
#include "support/TempDir.h"

namespace {

using cosapi::test::ScopedRootDir;
using cosapi::test::TempDir;

/* Answers the TIOCGSERIAL question from a table and records who was asked. */
class FakeProbe : public cosapi::seam::SerialPortProbe
{
public:
	FakeProbe() : previous_(cosapi::seam::setSerialPortProbe(this)) {}
	~FakeProbe() override { cosapi::seam::setSerialPortProbe(previous_); }

	bool portType(const std::string &devicePath, int &type) override
	{
		asked.push_back(devicePath);
		auto it = types.find(devicePath);
		if (it == types.end())
			return false; /* cannot open or query */
		type = it->second;
		return true;
	}

	std::map<std::string, int> types;
	std::vector<std::string> asked;

private:
	cosapi::seam::SerialPortProbe *previous_;
};

/* A sysfs tree in a temporary root: /sys/class/tty/<name>/device is a link
 * to the device folder, whose "driver" link ends in the driver name. */
class FakeSysfs
{
public:
	FakeSysfs() : root_(dir_.path()) { dir_.makeDir("sys/class/tty"); }

	void port(const std::string &name, const std::string &driver)
	{
		linkedDevice(name, "../../../bus/platform/drivers/" + driver);
	}
	/* A device whose driver link has the given target. */
	void linkedDevice(const std::string &name, const std::string &driverTarget)
	{
		dir_.makeDir("sys/devices/" + name + "-parent");
		dir_.symlink("../../../devices/" + name + "-parent", "sys/class/tty/" + name + "/device");
		dir_.symlink(driverTarget, "sys/devices/" + name + "-parent/driver");
	}
	/* A virtual terminal: no device link at all. */
	void virtualTty(const std::string &name) { dir_.makeDir("sys/class/tty/" + name); }
	/* "device" is a folder, not a link. */
	void deviceFolder(const std::string &name, const std::string &driver)
	{
		dir_.makeDir("sys/class/tty/" + name + "/device");
		dir_.symlink("../../../bus/platform/drivers/" + driver,
			     "sys/class/tty/" + name + "/device/driver");
	}
	/* A device link without a driver behind it. */
	void unboundDevice(const std::string &name)
	{
		dir_.makeDir("sys/devices/" + name + "-parent");
		dir_.symlink("../../../devices/" + name + "-parent", "sys/class/tty/" + name + "/device");
	}

	/* The names as the directory lists them, last first. */
	std::vector<std::string> reverseListing() const
	{
		std::vector<std::string> names;
		for (const auto &entry :
		     std::filesystem::directory_iterator(dir_.path() + "/sys/class/tty"))
			names.push_back(entry.path().filename().string());
		std::reverse(names.begin(), names.end());
		return names;
	}

	const TempDir &dir() const { return dir_; }

private:
	TempDir dir_;
	ScopedRootDir root_;
};

struct Listing {
	DeviceIoRet ret;
	std::string bytes;
	size_t length;
	size_t count;
};

Listing enumerate(size_t capacity = 4096)
{
	std::string buffer(capacity, '\x7f');
	Listing out;
	out.length = capacity;
	out.count = 999;
	out.ret = SerialComm_EnumDevice_Ex(nullptr, &buffer[0], &out.length, &out.count);
	out.bytes = buffer.substr(0, std::min(out.length, capacity));
	return out;
}

std::string joined(const std::vector<std::string> &paths)
{
	std::string out;
	for (const auto &p : paths) {
		out += p;
		out.push_back('\0');
	}
	out.push_back('\0');
	return out;
}

/* Keeps the names of wanted in the order they have in listing. */
std::vector<std::string> inOrder(const std::vector<std::string> &listing,
				 const std::vector<std::string> &wanted)
{
	std::vector<std::string> out;
	for (const auto &name : listing)
		if (std::find(wanted.begin(), wanted.end(), name) != wanted.end())
			out.push_back("/dev/" + name);
	return out;
}

TEST(SerialEnum, OtherDriversFirstThenProbed8250Ports)
{
	FakeSysfs sys;
	sys.port("ttyUSB0", "ftdi_sio");
	sys.port("ttyACM0", "cdc_acm");
	sys.port("ttyUSB1", "cp210x");
	sys.port("ttyS0", "serial8250");
	sys.port("ttyS1", "serial8250");
	sys.port("ttyS2", "serial8250");
	sys.port("ttyS3", "serial8250");
	sys.virtualTty("tty0");
	sys.virtualTty("console");
	sys.deviceFolder("ttyX0", "pl011");
	sys.unboundDevice("ttyGS0");

	FakeProbe probe;
	probe.types["/dev/ttyS0"] = 4;  /* 16550A */
	probe.types["/dev/ttyS1"] = 0;  /* PORT_UNKNOWN: no UART */
	probe.types["/dev/ttyS3"] = 1;  /* 8250 */
	/* ttyS2 cannot be opened or queried */

	const auto listing = sys.reverseListing();
	std::vector<std::string> expected = inOrder(listing, { "ttyUSB0", "ttyACM0", "ttyUSB1" });
	for (const auto &p : inOrder(listing, { "ttyS0", "ttyS3" }))
		expected.push_back(p);

	Listing got = enumerate();
	ASSERT_EQ(got.ret, DEVIO_OK);
	EXPECT_EQ(got.count, 3u + 2u);
	EXPECT_EQ(got.length, 13u + 13u + 13u + 11u + 11u + 1u);
	EXPECT_EQ(got.bytes, joined(expected));

	/* Only the 8250 ports are probed, in the same order. */
	EXPECT_EQ(probe.asked, inOrder(listing, { "ttyS0", "ttyS1", "ttyS2", "ttyS3" }));
}

TEST(SerialEnum, LegacyPortsWithoutUartGiveAnEmptyList)
{
	FakeSysfs sys;
	for (int i = 0; i < 4; ++i)
		sys.port("ttyS" + std::to_string(i), "serial8250");
	sys.virtualTty("tty1");
	FakeProbe probe;
	for (int i = 0; i < 4; ++i)
		probe.types["/dev/ttyS" + std::to_string(i)] = 0;

	Listing got = enumerate();
	EXPECT_EQ(got.ret, DEVIO_OK);
	EXPECT_EQ(got.length, 1u);
	EXPECT_EQ(got.count, 0u);
	EXPECT_EQ(got.bytes, std::string(1, '\0'));
	EXPECT_EQ(probe.asked.size(), 4u);
}

TEST(SerialEnum, UsbAdapterIsListedWithoutProbe)
{
	FakeSysfs sys;
	sys.port("ttyUSB0", "ftdi_sio");
	FakeProbe probe;

	Listing got = enumerate();
	EXPECT_EQ(got.ret, DEVIO_OK);
	EXPECT_EQ(got.bytes, std::string("/dev/ttyUSB0\0\0", 14));
	EXPECT_EQ(got.length, 14u);
	EXPECT_EQ(got.count, 1u);
	EXPECT_TRUE(probe.asked.empty());
}

TEST(SerialEnum, LengthQueryAndShortBuffers)
{
	FakeSysfs sys;
	sys.port("ttyUSB0", "ftdi_sio");
	sys.port("ttyACM3", "cdc_acm");
	FakeProbe probe;
	const size_t needed = 13 + 13 + 1;

	size_t length = 0;
	size_t count = 0;
	EXPECT_EQ(SerialComm_EnumDevice_Ex(nullptr, nullptr, &length, &count), DEVIO_OK);
	EXPECT_EQ(length, needed);
	EXPECT_EQ(count, 2u);

	std::string buffer(needed, '\x7f');
	length = needed - 1;
	count = 0;
	EXPECT_EQ(SerialComm_EnumDevice_Ex(nullptr, &buffer[0], &length, &count),
		  DEVIO_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, needed);
	EXPECT_EQ(count, 2u);
	EXPECT_EQ(buffer, std::string(needed, '\x7f')) << "a short buffer is not written";

	length = needed;
	EXPECT_EQ(SerialComm_EnumDevice_Ex(nullptr, &buffer[0], &length, &count), DEVIO_OK);
	EXPECT_EQ(length, needed);
	EXPECT_EQ(buffer.back(), '\0');
	EXPECT_EQ(std::count(buffer.begin(), buffer.end(), '\0'), 3);

	EXPECT_EQ(SerialComm_EnumDevice_Ex(nullptr, &buffer[0], nullptr, &count), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(SerialComm_EnumDevice_Ex(nullptr, &buffer[0], &length, nullptr), DEVIO_ARGUMENTBAD);
}

TEST(SerialEnum, MissingTtyClassGivesAnEmptyList)
{
	TempDir empty;
	ScopedRootDir root(empty.path());
	FakeProbe probe;
	testing::internal::CaptureStderr();
	Listing got = enumerate();
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(got.ret, DEVIO_OK);
	EXPECT_EQ(got.length, 1u);
	EXPECT_EQ(got.count, 0u);
	EXPECT_EQ(err.rfind("scandir: ", 0), 0u) << err;
}

TEST(SerialEnum, DriverNameIsTheLastComponentOfTheLink)
{
	FakeSysfs sys;
	sys.linkedDevice("ttyA", "serial8250");                 /* no folder part */
	sys.linkedDevice("ttyB", "../drivers/serial8250x");      /* another driver */
	sys.linkedDevice("ttyC", "../drivers/");                 /* empty last part */
	/* Longer than the link buffer: cut, but still some driver. */
	sys.linkedDevice("ttyD", std::string(200, 'd') + "/" + std::string(1500, 'e') + "/serial8250");
	FakeProbe probe;
	probe.types["/dev/ttyA"] = 4;

	const auto listing = sys.reverseListing();
	std::vector<std::string> expected = inOrder(listing, { "ttyB", "ttyD" });
	expected.push_back("/dev/ttyA");

	Listing got = enumerate();
	EXPECT_EQ(got.ret, DEVIO_OK);
	EXPECT_EQ(got.bytes, joined(expected));
	EXPECT_EQ(probe.asked, std::vector<std::string>{ "/dev/ttyA" });
}

TEST(SerialEnum, SystemProbeDropsNodesThatAreNoSerialPort)
{
	/* No fake probe: the real open + TIOCGSERIAL runs against the fake
	 * root's /dev, where ttyS0 is missing and ttyS1 is a plain file. */
	FakeSysfs sys;
	sys.port("ttyS0", "serial8250");
	sys.port("ttyS1", "serial8250");
	sys.port("ttyUSB0", "ftdi_sio");
	sys.dir().writeFile("dev/ttyS1", "");

	Listing got = enumerate();
	EXPECT_EQ(got.ret, DEVIO_OK);
	EXPECT_EQ(got.bytes, std::string("/dev/ttyUSB0\0\0", 14));
	EXPECT_EQ(got.count, 1u);
}

TEST(SerialEnum, RandomTreesKeepTheOutputWellFormed)
{
	/* Mixed random trees: whatever the links say, the output is a run of
	 * "/dev/..." paths, one per count, closed by an extra NUL. */
	std::mt19937 rng(20240611);
	const char *drivers[] = { "serial8250", "ftdi_sio", "cdc_acm", "", "pl011", "serial8250" };
	for (int round = 0; round < 25; ++round) {
		FakeSysfs sys;
		FakeProbe probe;
		int ports = std::uniform_int_distribution<int>(0, 12)(rng);
		size_t listed8250 = 0;
		size_t others = 0;
		for (int i = 0; i < ports; ++i) {
			std::string name = "tty" + std::to_string(round) + "x" + std::to_string(i);
			switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
			case 0:
				sys.virtualTty(name);
				break;
			case 1:
				sys.unboundDevice(name);
				break;
			default: {
				const char *driver = drivers[std::uniform_int_distribution<int>(0, 5)(rng)];
				sys.port(name, driver);
				if (std::string(driver) == "serial8250") {
					int type = std::uniform_int_distribution<int>(-1, 3)(rng);
					if (type >= 0)
						probe.types["/dev/" + name] = type;
					if (type > 0)
						listed8250++;
				} else if (*driver) {
					others++;
				}
			}
			}
		}
		Listing got = enumerate(1 << 16);
		ASSERT_EQ(got.ret, DEVIO_OK);
		ASSERT_EQ(got.count, listed8250 + others);
		ASSERT_EQ(got.bytes.size(), got.length);
		ASSERT_FALSE(got.bytes.empty());
		ASSERT_EQ(got.bytes.back(), '\0');
		size_t paths = 0;
		size_t pos = 0;
		while (pos + 1 < got.bytes.size()) {
			size_t end = got.bytes.find('\0', pos);
			ASSERT_NE(end, std::string::npos);
			EXPECT_EQ(got.bytes.compare(pos, 5, "/dev/"), 0);
			paths++;
			pos = end + 1;
		}
		EXPECT_EQ(paths, got.count);
	}
}

} /* namespace */
