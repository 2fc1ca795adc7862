/*
 * Opens a private D-Bus connection per loop, to the system bus for the login manager or the
 * session bus for the screen saver, subscribes to that source's signals and to NameOwnerChanged
 * for its name, and records the name's current owner before polling. runLoop passes each message
 * first to handleOwnerChanged, which keeps the recorded owner current, and otherwise to the power
 * or screen handler. Those accept only signals whose sender equals the recorded owner and then
 * write the device's shared atomic flags. When neither DISPLAY nor a session address is set, the
 * address is taken from /proc or the user's runtime socket.
 */
#include "devices/SessionMonitor.h"

#include <dbus/dbus.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/Seams.h"
#include "devices/deviceConfig/ConfigLog.h"

// Well-known names used in match rules; a signal's sender is the owner's unique name, so the
// handlers compare against the owner resolved at run time, not against these.
const char SessionMonitor::kLoginName[] = "org.freedesktop.login1";
const char SessionMonitor::kLoginInterface[] = "org.freedesktop.login1.Manager";
const char SessionMonitor::kScreenSaverName[] = "org.ukui.ScreenSaver";
const char SessionMonitor::kScreenSaverInterface[] = "org.ukui.ScreenSaver";

namespace {

const char kBusDriver[] = "org.freedesktop.DBus";
const char kAddressKey[] = "DBUS_SESSION_BUS_ADDRESS=";
/* An environment block is at most a few pages; more is not an environ. */
const size_t kMaxEnviron = 1u << 20;

// Every return path frees the error, including after dbus_message_get_args or a blocking call has
// filled it.
struct ErrorGuard {
	DBusError error;
	ErrorGuard() { dbus_error_init(&error); }
	~ErrorGuard() { dbus_error_free(&error); }
};

struct MessageUnref {
	// unique_ptr never calls its deleter on null, so a null from pop_message or new_method_call
	// needs no check before release.
	void operator()(DBusMessage *message) const { dbus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<DBusMessage, MessageUnref>;

/* A private connection, closed and released with its owner. */
struct ConnectionClose {
	// A private connection has to be closed by its owner before the last reference is dropped,
	// hence close and then unref.
	void operator()(DBusConnection *connection) const
	{
		dbus_connection_close(connection);
		dbus_connection_unref(connection);
	}
};
using ConnectionPtr = std::unique_ptr<DBusConnection, ConnectionClose>;

bool senderIs(DBusMessage *message, const std::string &owner)
{
	const char *sender = dbus_message_get_sender(message);
	// An empty recorded owner matches nothing: before the owner is known, or after
	// NameOwnerChanged reports the name released, every signal is rejected.
	return sender && !owner.empty() && owner == sender;
}

/* The first argument when it is a boolean. */
bool booleanArgument(DBusMessage *message, bool &value)
{
	DBusMessageIter iter;
	// Init fails on a message without arguments, so a missing argument and a wrong type both
	// return false and leave value untouched.
	if (!dbus_message_iter_init(message, &iter) ||
	    dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_BOOLEAN)
		return false;
	dbus_bool_t raw = FALSE;
	dbus_message_iter_get_basic(&iter, &raw);
	// dbus_bool_t is an integer; any nonzero value counts as true.
	value = raw != FALSE;
	return true;
}

/* The unique name that owns a well-known name now; empty when none. */
std::string queryOwner(DBusConnection *connection, const char *name)
{
	// Blocks up to 1000 ms for the bus driver's answer; no owner, a timeout or a malformed reply
	// all give an empty string.
	MessagePtr call(dbus_message_new_method_call(kBusDriver, "/org/freedesktop/DBus", kBusDriver,
						     "GetNameOwner"));
	if (!call || !dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &name,
					       DBUS_TYPE_INVALID))
		return std::string();
	ErrorGuard error;
	MessagePtr reply(
		dbus_connection_send_with_reply_and_block(connection, call.get(), 1000, &error.error));
	const char *owner = nullptr;
	if (!reply || !dbus_message_get_args(reply.get(), &error.error, DBUS_TYPE_STRING, &owner,
					     DBUS_TYPE_INVALID) ||
	    !owner)
		return std::string();
	return owner;
}

bool addMatch(DBusConnection *connection, const std::string &rule)
{
	ErrorGuard error;
	// With an error argument the call waits for the bus's reply, so a rejected rule shows up in
	// the error checked below.
	dbus_bus_add_match(connection, rule.c_str(), &error.error);
	dbus_connection_flush(connection);
	if (dbus_error_is_set(&error.error)) {
		CFGLOG("Match Error (%s)\n", error.error.message);
		return false;
	}
	return true;
}

std::string signalRule(const char *sender, const char *interface, const char *member)
{
	// For example, signalRule("a.b", "a.b.I", "x") gives
	// type='signal',sender='a.b',interface='a.b.I',member='x'.
	return std::string("type='signal',sender='") + sender + "',interface='" + interface +
	       "',member='" + member + "'";
}

std::string ownerRule(const char *name)
{
	// The arg0 filter limits NameOwnerChanged to the one watched name instead of every name on the
	// bus.
	return std::string("type='signal',sender='") + kBusDriver + "',interface='" + kBusDriver +
	       "',member='NameOwnerChanged',arg0='" + name + "'";
}

bool readBounded(const std::string &path, std::string &out)
{
	// False only when the file cannot be opened; a read error after some data returns true with
	// what was read.
	int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	out.clear();
	char chunk[4096];
	// The bound is checked before each read, so the result can pass kMaxEnviron by up to one chunk
	// of 4096 bytes.
	while (out.size() < kMaxEnviron) {
		ssize_t n = ::read(fd, chunk, sizeof(chunk));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break; /* end, or an error: no endless retry */
		out.append(chunk, static_cast<size_t>(n));
	}
	::close(fd);
	return true;
}

bool isPid(const char *name)
{
	// Non-empty and all decimal digits: "123" passes, "self" and "" do not.
	if (!*name)
		return false;
	for (const char *p = name; *p; ++p)
		if (*p < '0' || *p > '9')
			return false;
	return true;
}

} /* namespace */

SessionMonitor::SessionMonitor(std::atomic<bool> &systemSleeping, std::atomic<bool> &screenLocked)
	: m_systemSleeping(systemSleeping), m_screenLocked(screenLocked)
{
}

bool SessionMonitor::handlePowerSignal(DBusMessage *message)
{
	if (!message || dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL ||
	    !senderIs(message, m_loginOwner))
		return false;
	bool value = false;
	// PrepareForSleep(true) sets the sleeping flag and PrepareForSleep(false) clears it; a missing
	// or non-boolean argument leaves the flag unchanged.
	if (dbus_message_is_signal(message, kLoginInterface, "PrepareForSleep")) {
		if (!booleanArgument(message, value))
			return false;
		CFGLOG(value ? "System is going to sleep...\n" : "System is waking up...\n");
		m_systemSleeping = value;
		return true;
	}
	if (dbus_message_is_signal(message, kLoginInterface, "PrepareForShutdown")) {
		if (!booleanArgument(message, value))
			return false;
		/* false announces a cancelled shutdown. */
		CFGLOG(value ? "System is going to shudown...\n" : "System shutdown cancelled\n");
		// Shutdown shares the sleeping flag, so an announced shutdown looks like sleep and a
		// cancelled one clears it.
		m_systemSleeping = value;
		return true;
	}
	return false;
}

bool SessionMonitor::handleScreenSignal(DBusMessage *message)
{
	if (!message || dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL ||
	    !senderIs(message, m_screenOwner))
		return false;
	// These signals carry no arguments; only the member name, matched case-sensitively, decides
	// the flag.
	if (dbus_message_is_signal(message, kScreenSaverInterface, "lock")) {
		CFGLOG("screen locked");
		m_screenLocked = true;
		return true;
	}
	if (dbus_message_is_signal(message, kScreenSaverInterface, "unlock")) {
		CFGLOG("screen unlocked");
		m_screenLocked = false;
		return true;
	}
	return false;
}

bool SessionMonitor::handleOwnerChanged(DBusMessage *message)
{
	if (!message || !dbus_message_is_signal(message, kBusDriver, "NameOwnerChanged"))
		return false;
	const char *sender = dbus_message_get_sender(message);
	// Only the bus driver itself may report an owner change; the same signal from any other sender
	// is ignored.
	if (!sender || std::strcmp(sender, kBusDriver) != 0)
		return false;
	const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
	ErrorGuard error;
	if (!dbus_message_get_args(message, &error.error, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING,
				   &oldOwner, DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID))
		return false;
	// newOwner is empty when the name is released, which makes the matching handler reject
	// everything until a new owner appears.
	if (std::strcmp(name, kLoginName) == 0)
		m_loginOwner = newOwner;
	else if (std::strcmp(name, kScreenSaverName) == 0)
		m_screenOwner = newOwner;
	else
		return false;
	return true;
}

COSRet SessionMonitor::runLoop(DBusConnection *connection, bool power)
{
	while (!m_stop) {
		// A timeout of 0 never blocks; the loop sleeps kPollUs (64 ms) only when the queue is
		// empty, so a burst drains at once and stop() is seen within about one interval.
		dbus_connection_read_write(connection, 0);
		MessagePtr message(dbus_connection_pop_message(connection));
		// The handlers' results are not used; a message that is not an owner change goes to the
		// one handler this loop serves.
		if (message && !handleOwnerChanged(message.get())) {
			if (power)
				handlePowerSignal(message.get());
			else
				handleScreenSignal(message.get());
		}
		if (!message)
			cosapi::seam::clock().sleepUs(kPollUs);
	}
	return COS_OK;
}

COSRet SessionMonitor::power_state_monitor()
{
	ErrorGuard error;
	ConnectionPtr connection(dbus_bus_get_private(DBUS_BUS_SYSTEM, &error.error));
	if (dbus_error_is_set(&error.error)) {
		CFGLOG("Connection Error (%s)\n", error.error.message);
		return COS_UNKOWN;
	}
	if (!connection) {
		CFGLOG("Failed to connect to the D-Bus daemon.\n");
		return COS_UNKOWN;
	}
	// A bus connection otherwise ends the process when the bus disconnects; this loop returns
	// control instead.
	dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
	// Any rejected rule aborts here, unlike the session loop. Subscribing before querying the
	// owner means an owner change after the query still arrives as a signal.
	if (!addMatch(connection.get(), ownerRule(kLoginName)) ||
	    !addMatch(connection.get(), signalRule(kLoginName, kLoginInterface, "PrepareForSleep")) ||
	    !addMatch(connection.get(),
		      signalRule(kLoginName, kLoginInterface, "PrepareForShutdown")))
		return COS_UNKOWN;
	m_loginOwner = queryOwner(connection.get(), kLoginName);
	CFGLOG("Listening for sleep signals...\n");
	return runLoop(connection.get(), true);
}

COSRet SessionMonitor::user_login_monitor()
{
	const char *display = std::getenv("DISPLAY");
	const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
	CFGLOG("DISPLAY = %s", display ? display : "NULL");
	CFGLOG("DBUS_SESSION_BUS_ADDRESS = %s", address ? address : "NULL");
	// Only when both are unset is a search made; setenv makes the session connection below use the
	// address found.
	if (!display && !address) {
		CFGLOG("No DISPLAY or DBUS_SESSION_BUS_ADDRESS, trying to find session bus...");
		char found[512] = {0};
		if (!find_session_bus_address(found, sizeof(found), getuid())) {
			CFGLOG("Cannot find session bus address");
			return COS_UNKOWN;
		}
		setenv("DBUS_SESSION_BUS_ADDRESS", found, 1);
		CFGLOG("Found session bus: %s", found);
	}
	ErrorGuard error;
	ConnectionPtr connection(dbus_bus_get_private(DBUS_BUS_SESSION, &error.error));
	if (dbus_error_is_set(&error.error)) {
		CFGLOG("Connection Error (%s)\n", error.error.message);
		return COS_UNKOWN;
	}
	if (!connection) {
		CFGLOG("Failed to connect to the D-Bus session.\n");
		return COS_UNKOWN;
	}
	dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
	// Match failures are logged by addMatch but do not stop the session loop.
	addMatch(connection.get(), ownerRule(kScreenSaverName));
	addMatch(connection.get(), signalRule(kScreenSaverName, kScreenSaverInterface, "lock"));
	addMatch(connection.get(), signalRule(kScreenSaverName, kScreenSaverInterface, "unlock"));
	m_screenOwner = queryOwner(connection.get(), kScreenSaverName);
	CFGLOG("Listening for lock screen signals...\n");
	return runLoop(connection.get(), false);
}

// Walks NUL-separated entries, and the first match wins. For
// "A=1\0DBUS_SESSION_BUS_ADDRESS=unix:path=/x\0" the first entry fails and the second gives
// "unix:path=/x"; a last entry without a trailing NUL is still read.
bool SessionMonitor::parseEnviron(const std::string &block, std::string &address)
{
	const size_t keyLength = std::strlen(kAddressKey);
	size_t start = 0;
	while (start < block.size()) {
		size_t end = block.find('\0', start);
		if (end == std::string::npos)
			end = block.size();
		// The entry must be longer than the key, so an entry with an empty value is skipped.
		if (end - start > keyLength && block.compare(start, keyLength, kAddressKey) == 0) {
			address = block.substr(start + keyLength, end - start - keyLength);
			return true;
		}
		start = end + 1;
	}
	return false;
}

bool SessionMonitor::find_session_bus_address(char *buffer, size_t size, uid_t uid)
{
	if (!buffer || size == 0)
		return false;
	buffer[0] = '\0';
	const std::string proc = cosapi::seam::sysPath("/proc");
	// If /proc cannot be opened, dir is null and the scan is skipped straight to the
	// runtime-socket fallback.
	std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(proc.c_str()), closedir);
	while (dir) {
		struct dirent *entry = readdir(dir.get());
		if (!entry)
			break;
		if (!isPid(entry->d_name))
			continue;
		std::string base = proc + "/" + entry->d_name;
		struct stat st;
		/* Only the session user's own processes may name its bus. */
		if (::stat(base.c_str(), &st) != 0 || st.st_uid != uid)
			continue;
		std::string block, address;
		if (!readBounded(base + "/environ", block) || !parseEnviron(block, address))
			continue;
		// snprintf cuts an address longer than size - 1 bytes and always NUL-terminates it.
		std::snprintf(buffer, size, "%s", address.c_str());
		return true;
	}
	char path[64];
	std::snprintf(path, sizeof(path), "/run/user/%u/bus", static_cast<unsigned>(uid));
	// The fallback text is written even when false is returned; for uid 1000 it is
	// unix:path=/run/user/1000/bus. The existence check goes through the sysPath seam, but the
	// address text uses the plain path.
	std::snprintf(buffer, size, "unix:path=%s", path);
	return ::access(cosapi::seam::sysPath(path).c_str(), F_OK) == 0;
}
