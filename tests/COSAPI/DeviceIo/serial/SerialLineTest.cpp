/* Connect and line set-up of the serial transport, read back from the
 * device end of a pseudo-terminal. */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "COSAPI/DeviceIo/SerialComm.h"
#include "COSAPI/DeviceIo/SerialPort.h"
#include "sim/serial/PtyDevice.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "SerialTestContext.h"

namespace {

using cosapi::sim::PtyDevice;
using serialtest::Connection;

// A non-null marker put into the out-handle before a connect that should fail, so the later check
// for nullptr proves the call cleared the handle and did not just leave it as it was.
void *const kJunk = reinterpret_cast<void *>(0x1);

// With no context the line must come up at 115200 baud, 8 data bits, no parity, one stop bit and
// no flow control, and fully raw. VMIN 1 with VTIME 1 makes a read return once at least one byte
// has come, with a one-tenth-second gap timer between bytes.
TEST(SerialConnect, NoContextGives115200EightNoneOneRaw)
{
	PtyDevice dev;
	Connection port;
	// dev.lineSettings() reads the termios the transport applied, as seen from the device end of
	// the pseudo-terminal.
	ASSERT_EQ(port.open(dev.path().c_str(), nullptr), DEVIO_OK);

	struct termios line = dev.lineSettings();
	EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B115200));
	EXPECT_EQ(cfgetispeed(&line), static_cast<speed_t>(B115200));
	EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
	EXPECT_EQ(line.c_cflag & (PARENB | PARODD | CSTOPB | CRTSCTS), 0u);
	// CREAD turns on the receiver and CLOCAL makes the line ignore modem control lines; both bits
	// must be set.
	EXPECT_EQ(line.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
	EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY | INPCK), 0u);
	EXPECT_EQ(line.c_oflag & OPOST, 0u);
	EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
	EXPECT_EQ(line.c_cc[VMIN], 1);
	EXPECT_EQ(line.c_cc[VTIME], 1);
	// The handle from the connect is a SerialPort, and speed() returns the rate it recorded at
	// open time.
	EXPECT_EQ(static_cast<cosapi::SerialPort *>(port.get())->speed(), 115200u);
}

TEST(SerialConnect, SpeedTableAndFallback)
{
	struct Case {
		uint32_t requested;
		speed_t line;
	};
	const Case cases[] = {
		{ 2400, B2400 },       { 4800, B4800 },       { 9600, B9600 },
		{ 19200, B19200 },     { 38400, B38400 },     { 57600, B57600 },
		{ 115200, B115200 },   { 230400, B230400 },   { 460800, B460800 },
		{ 500000, B500000 },   { 576000, B576000 },   { 921600, B921600 },
		{ 1000000, B1000000 }, { 1152000, B1152000 }, { 1500000, B1500000 },
		{ 2000000, B2000000 }, { 2500000, B2500000 }, { 3000000, B3000000 },
		{ 3500000, B3500000 }, { 4000000, B4000000 },
		/* Rates outside the table run at 9600. */
		{ 1200, B9600 },       { 0, B9600 },          { 123, B9600 },
		{ 14400, B9600 },      { 4000001, B9600 },
	};
	// One pseudo-terminal serves every case. Each iteration's Connection closes its handle when
	// the iteration ends, before the next open.
	PtyDevice dev;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.requested);
		// Flow 0, data-bit code 3, parity 0 and stop-bit code 0 give 8-none-1 without flow
		// control, as the first row of the next test shows.
		_deviceContext ctx = serialtest::lineContext(c.requested, 0, 3, 0, 0);
		Connection port;
		ASSERT_EQ(port.open(dev.path().c_str(), &ctx), DEVIO_OK);
		struct termios line = dev.lineSettings();
		EXPECT_EQ(cfgetospeed(&line), c.line);
		EXPECT_EQ(cfgetispeed(&line), c.line);
		/* The handle keeps what was asked for, not the fallback. */
		EXPECT_EQ(static_cast<cosapi::SerialPort *>(port.get())->speed(), c.requested);
	}
}

// Shows how each code maps. Data-bit codes 0 to 3 give CS5 to CS8, and any other value (7, 9)
// gives CS8. Parity 1 is odd (PARENB and PARODD), 2 is even (PARENB only), and other values mean
// none. Stop-bit code 1 sets CSTOPB. Flow 1 is RTS/CTS, 2 is XON/XOFF, and anything else is none.
TEST(SerialConnect, FlowDataBitsParityStopBits)
{
	struct Case {
		uint8_t flow, dataBits, parity, stopBits;
		tcflag_t size;
		bool parenb, parodd, cstopb, crtscts, xonxoff;
	};
	const Case cases[] = {
		/* flow  bits parity stop   size  parenb parodd cstopb rtscts xon */
		{ 0, 3, 0, 0, CS8, false, false, false, false, false },
		{ 1, 3, 0, 0, CS8, false, false, false, true, false },
		{ 2, 3, 0, 0, CS8, false, false, false, false, true },
		{ 3, 3, 0, 0, CS8, false, false, false, false, false },
		{ 255, 3, 0, 0, CS8, false, false, false, false, false },
		{ 0, 0, 0, 0, CS5, false, false, false, false, false },
		{ 0, 1, 0, 0, CS6, false, false, false, false, false },
		{ 0, 2, 0, 0, CS7, false, false, false, false, false },
		{ 0, 7, 0, 0, CS8, false, false, false, false, false },
		{ 0, 3, 1, 0, CS8, true, true, false, false, false },
		{ 0, 3, 2, 0, CS8, true, false, false, false, false },
		{ 0, 3, 5, 0, CS8, false, false, false, false, false },
		{ 0, 3, 0, 1, CS8, false, false, true, false, false },
		{ 0, 3, 0, 2, CS8, false, false, false, false, false },
		{ 1, 2, 2, 1, CS7, true, false, true, true, false },
		{ 2, 1, 1, 1, CS6, true, true, true, false, true },
		{ 1, 3, 0, 1, CS8, false, false, true, true, false },
		{ 2, 9, 7, 1, CS8, false, false, true, false, true },
	};
	// Software flow control must set IXON, IXOFF and IXANY together or none of them. INPCK stays
	// clear even when parity is generated.
	auto expectLine = [](const struct termios &line, const Case &c) {
		EXPECT_EQ(line.c_cflag & CSIZE, c.size);
		EXPECT_EQ((line.c_cflag & PARENB) != 0, c.parenb);
		EXPECT_EQ((line.c_cflag & PARODD) != 0, c.parodd);
		EXPECT_EQ((line.c_cflag & CSTOPB) != 0, c.cstopb);
		EXPECT_EQ((line.c_cflag & CRTSCTS) != 0, c.crtscts);
		tcflag_t soft = line.c_iflag & (IXON | IXOFF | IXANY);
		EXPECT_EQ(soft, c.xonxoff ? static_cast<tcflag_t>(IXON | IXOFF | IXANY) : 0u);
		EXPECT_EQ(line.c_iflag & INPCK, 0u) << "no input parity checking";
		EXPECT_EQ(line.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
	};
	PtyDevice dev;
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "flow " << int(c.flow) << " bits " << int(c.dataBits)
						<< " parity " << int(c.parity) << " stop " << int(c.stopBits));
		// The rate is fixed at 9600 because speeds are covered by the previous test.
		_deviceContext ctx = serialtest::lineContext(9600, c.flow, c.dataBits, c.parity, c.stopBits);

		/* The record handed to the line, for every case. */
		struct termios record;
		// lineRecord builds the termios from the serial block without opening anything. This lets
		// the sizes and parities a pseudo-terminal cannot hold still be checked.
		ASSERT_TRUE(cosapi::SerialPort::lineRecord(ctx.serial, record));
		expectLine(record, c);

		/* And on the line itself. A pseudo-terminal carries 8-bit
		 * characters without parity only (the kernel forces CS8 and
		 * clears PARENB), so those settings cannot be read back. */
		if (c.size != CS8 || c.parenb)
			continue;
		Connection port;
		ASSERT_EQ(port.open(dev.path().c_str(), &ctx), DEVIO_OK);
		expectLine(dev.lineSettings(), c);
	}
}

// The line is first dirtied with canonical mode, echo, CR translation, parity, hang-up on close
// and set control characters. The connect must then build the settings from scratch rather than
// change the ones it found.
TEST(SerialConnect, NothingOfTheOldLineIsCarriedOver)
{
	PtyDevice dev;
	struct termios dirty = dev.lineSettings();
	dirty.c_iflag |= ICRNL | IXON | INPCK | ISTRIP;
	dirty.c_oflag |= OPOST | ONLCR;
	dirty.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
	dirty.c_cflag |= PARENB | CSTOPB | HUPCL;
	dirty.c_cc[VINTR] = 3;
	dirty.c_cc[VEOF] = 4;
	dev.setLineSettings(dirty);

	Connection port;
	ASSERT_EQ(port.open(dev.path().c_str(), nullptr), DEVIO_OK);
	struct termios line = dev.lineSettings();
	EXPECT_EQ(line.c_iflag, 0u);
	EXPECT_EQ(line.c_oflag, 0u);
	EXPECT_EQ(line.c_lflag, 0u);
	// CBAUD and CBAUDEX are masked out because the speed bits share c_cflag. What remains must be
	// exactly CS8, CREAD and CLOCAL.
	EXPECT_EQ(line.c_cflag & ~static_cast<tcflag_t>(CBAUD | CBAUDEX),
		  static_cast<tcflag_t>(CS8 | CREAD | CLOCAL));
	// Every control character other than VMIN and VTIME, including VINTR and VEOF set above, must
	// come back as 0.
	for (size_t i = 0; i < NCCS; ++i) {
		if (i == VMIN || i == VTIME)
			continue;
		EXPECT_EQ(line.c_cc[i], 0) << "control character " << i;
	}
}

/* Bytes that wait on the line from before are discarded when it is set. */
TEST(SerialConnect, UnreadInputIsDiscarded)
{
	PtyDevice dev;
	/* Raw, so that bytes count as readable without a line end. */
	struct termios raw = dev.lineSettings();
	::cfmakeraw(&raw);
	dev.setLineSettings(raw);
	// A second descriptor on the same port is opened non-blocking and without becoming a
	// controlling terminal. It is used only to count waiting input with FIONREAD, without
	// consuming any.
	const int watcher = ::open(dev.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
	ASSERT_GE(watcher, 0);
	ASSERT_TRUE(dev.write({ 0xAA, 0xBB, 0xCC }));
	int waiting = 0;
	// Bytes cross the pseudo-terminal asynchronously, so the count is polled until all three have
	// arrived.
	ASSERT_TRUE(cosapi::test::eventually([&] {
		return ::ioctl(watcher, FIONREAD, &waiting) == 0 && waiting >= 3;
	})) << "the stale bytes never reached the line";
	ASSERT_EQ(waiting, 3);

	Connection port;
	ASSERT_EQ(port.open(dev.path().c_str(), nullptr), DEVIO_OK);
	// Right after the connect, the same descriptor must see zero bytes waiting, because the set-up
	// flushed the input queue.
	ASSERT_EQ(::ioctl(watcher, FIONREAD, &waiting), 0);
	EXPECT_EQ(waiting, 0) << "unread input survived the line set-up";
	::close(watcher);
}

// A null path gives an argument error, while a missing node or a directory cannot be opened. Each
// path is tried with and without a context, and every failure must leave the handle null.
TEST(SerialConnect, ArgumentAndOpenFailures)
{
	cosapi::test::TempDir dir;
	dir.writeFile("plain-file", "not a terminal");
	dir.makeDir("a-directory");
	const std::string file = dir.path() + "/plain-file";
	const std::string folder = dir.path() + "/a-directory";
	const std::string missing = dir.path() + "/no-such-node";

	struct Case {
		const char *path;
		DeviceIoRet expected;
	};
	const Case cases[] = {
		{ nullptr, DEVIO_ARGUMENTBAD },
		{ missing.c_str(), DEVIO_CONNECT_FAIL },
		{ folder.c_str(), DEVIO_CONNECT_FAIL },
		/* Opens, but is no terminal: the line cannot be set. */
		{ file.c_str(), DEVIO_3RD_LIB_INIT_FAIL },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.path ? c.path : "(null)");
		void *handle = kJunk;
		_deviceContext ctx = serialtest::context(0);
		EXPECT_EQ(SerialComm_Connect_Ex(c.path, &ctx, &handle), c.expected);
		EXPECT_EQ(handle, nullptr);
		handle = kJunk;
		EXPECT_EQ(SerialComm_Connect_Ex(c.path, nullptr, &handle), c.expected);
		EXPECT_EQ(handle, nullptr);
	}

	PtyDevice dev;
	// A null out-handle is refused even with a valid port path.
	EXPECT_EQ(SerialComm_Connect_Ex(dev.path().c_str(), nullptr, nullptr), DEVIO_ARGUMENTBAD);
}

TEST(SerialConnect, AccessDeniedIsPermissionInvalid)
{
	cosapi::test::TempDir dir;
	dir.writeFile("locked", "");
	const std::string locked = dir.path() + "/locked";
	// Mode 0 denies everyone but root access to the file, which is why the check runs in a child
	// that drops root. The child exits with 2 when it cannot drop privileges and with 1 on a wrong
	// result.
	ASSERT_EQ(::chmod(locked.c_str(), 0), 0);

	/* Run in a child that drops root, which would otherwise open anything. */
	EXPECT_EXIT(
		{
			if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
				::_exit(2);
			void *handle = kJunk;
			DeviceIoRet ret = SerialComm_Connect_Ex(locked.c_str(), nullptr, &handle);
			::_exit(ret == DEVIO_PERMISSION_INVALID && handle == nullptr ? 0 : 1);
		},
		testing::ExitedWithCode(0), "");
}

// A null handle is an argument error for disconnect, yet reset with all arguments null returns OK.
// Reset on a live handle also returns OK and leaves replyLength at 4.
TEST(SerialConnect, DisconnectAndReset)
{
	EXPECT_EQ(SerialComm_DisConnect_Ex(nullptr, nullptr), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(SerialComm_Reset_Ex(nullptr, nullptr, nullptr, nullptr), DEVIO_OK);

	PtyDevice dev;
	void *handle = nullptr;
	ASSERT_EQ(SerialComm_Connect_Ex(dev.path().c_str(), nullptr, &handle), DEVIO_OK);
	ASSERT_NE(handle, nullptr);
	unsigned char reply[4];
	size_t replyLength = sizeof(reply);
	EXPECT_EQ(SerialComm_Reset_Ex(handle, nullptr, reply, &replyLength), DEVIO_OK);
	EXPECT_EQ(replyLength, sizeof(reply));
	EXPECT_EQ(SerialComm_DisConnect_Ex(handle, nullptr), DEVIO_OK);

	/* The port can be opened again afterwards. */
	ASSERT_EQ(SerialComm_Connect_Ex(dev.path().c_str(), nullptr, &handle), DEVIO_OK);
	EXPECT_EQ(SerialComm_DisConnect_Ex(handle, nullptr), DEVIO_OK);
}

// The default is (length * 20 / requested baud) seconds in integer division, plus 5 s. For 479
// bytes at 9600 baud, 9580 / 9600 = 0, giving 5000 ms. For 5 bytes at 123 baud, 100 / 123 = 0,
// also giving 5000 ms. Any context time-out is returned as it stands, 0 included.
TEST(SerialConnect, DefaultReadTimeOutFollowsLengthAndRequestedSpeed)
{
	struct Case {
		uint32_t baud;
		size_t length;
		bool hasTimeout;
		uint64_t timeout;
		uint64_t expectedMs;
	};
	const Case cases[] = {
		/* length * 20 / baud seconds, integer division, plus 5 s */
		{ 9600, 102400, false, 0, 218000 },  /* 2048000 / 9600 = 213 */
		{ 9600, 480, false, 0, 6000 },       /* 9600 / 9600 = 1 */
		{ 9600, 479, false, 0, 5000 },
		{ 1200, 100, false, 0, 6000 },       /* kept 1200, though the line runs 9600 */
		{ 123, 5, false, 0, 5000 },
		{ 115200, 102400, false, 0, 22000 }, /* 2048000 / 115200 = 17 */
		/* A requested 0 uses the line's 9600 instead of dividing by 0. */
		{ 0, 102400, false, 0, 218000 },
		{ 0, 1, false, 0, 5000 },
		/* A context time-out wins. */
		{ 9600, 102400, true, 128, 128 },
		{ 0, 5, true, 0, 0 },
	};
	PtyDevice dev;
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.baud << " baud, " << c.length << " bytes");
		_deviceContext ctx = serialtest::lineContext(c.baud, 0, 3, 0, 0);
		Connection port;
		ASSERT_EQ(port.open(dev.path().c_str(), &ctx), DEVIO_OK);
		// The time-out fields are changed after the open because timeoutMs reads them from the
		// context passed to each call.
		ctx.hasTimeout = c.hasTimeout;
		ctx.timeout = c.timeout;
		auto *serial = static_cast<cosapi::SerialPort *>(port.get());
		EXPECT_EQ(serial->timeoutMs(&ctx, c.length), c.expectedMs);
	}
}

} /* namespace */
