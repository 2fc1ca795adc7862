/* The monitors' message filters on constructed messages (no bus), and the
 * search for a session bus address under a private /proc. */
#include <gtest/gtest.h>

#include <dbus/dbus.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "devices/SessionMonitor.h"
#include "support/TempDir.h"

namespace {

// Deleter so that a Message drops its reference when it goes out of scope.
struct Unref {
	void operator()(DBusMessage *m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, Unref>;

// Unique bus name that SetUp registers as the login manager's owner. Power signals must come from
// it.
const char kLoginOwner[] = ":1.7";

// Builds a signal on the login manager's object path. A sender is set only when one is given, so
// nullptr yields a message without a sender.
Message signal(const char *interface, const char *member, const char *sender)
{
	Message m(dbus_message_new_signal("/org/freedesktop/login1", interface, member));
	if (sender)
		dbus_message_set_sender(m.get(), sender);
	return m;
}

// Takes the message, appends a single boolean argument and hands the message back.
Message withBool(Message m, bool value)
{
	dbus_bool_t raw = value ? TRUE : FALSE;
	dbus_message_append_args(m.get(), DBUS_TYPE_BOOLEAN, &raw, DBUS_TYPE_INVALID);
	return m;
}

// Builds a NameOwnerChanged signal from the given sender. Its arguments are the name, an empty old
// owner and the new owner.
Message ownerChanged(const char *sender, const char *name, const char *newOwner)
{
	Message m(dbus_message_new_signal("/org/freedesktop/DBus", "org.freedesktop.DBus",
					  "NameOwnerChanged"));
	dbus_message_set_sender(m.get(), sender);
	// libdbus takes the address of each string pointer, so the strings must stay alive for the
	// append call.
	const char *old = "";
	dbus_message_append_args(m.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &old,
				 DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID);
	return m;
}

class SessionMonitorTest : public ::testing::Test
{
protected:
	void SetUp() override { monitor.setLoginOwner(kLoginOwner); }

	// Starts awake and locked; the monitor writes its verdicts into these two flags.
	std::atomic<bool> sleeping{false};
	std::atomic<bool> locked{true};
	SessionMonitor monitor{sleeping, locked};
};

TEST_F(SessionMonitorTest, SleepSignalsOfTheLoginManagerSetAndClearTheFlag)
{
	const char *iface = "org.freedesktop.login1.Manager";
	// A true PrepareForSleep from the owner sets sleeping, and a false one clears it.
	EXPECT_TRUE(monitor.handlePowerSignal(
		withBool(signal(iface, "PrepareForSleep", kLoginOwner), true).get()));
	EXPECT_TRUE(sleeping);
	EXPECT_TRUE(monitor.handlePowerSignal(
		withBool(signal(iface, "PrepareForSleep", kLoginOwner), false).get()));
	EXPECT_FALSE(sleeping);
}

TEST_F(SessionMonitorTest, ShutdownFollowsItsBooleanArgument)
{
	// PrepareForShutdown drives the same flag, also from its boolean argument.
	const char *iface = SessionMonitor::kLoginInterface;
	EXPECT_TRUE(monitor.handlePowerSignal(
		withBool(signal(iface, "PrepareForShutdown", kLoginOwner), true).get()));
	EXPECT_TRUE(sleeping);
	EXPECT_TRUE(monitor.handlePowerSignal(
		withBool(signal(iface, "PrepareForShutdown", kLoginOwner), false).get()));
	EXPECT_FALSE(sleeping);
}

TEST_F(SessionMonitorTest, ForeignOrMalformedSignalsAreIgnored)
{
	const char *iface = SessionMonitor::kLoginInterface;
	struct Case {
		const char *what;
		Message message;
	};
	// Built separately so one can stay without arguments and the other can get a string argument
	// before both are moved into the cases.
	Message noArg = signal(iface, "PrepareForSleep", kLoginOwner);
	Message stringArg = signal(iface, "PrepareForSleep", kLoginOwner);
	const char *text = "true";
	dbus_message_append_args(stringArg.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
	Case cases[] = {
		{"other sender", withBool(signal(iface, "PrepareForSleep", ":1.99"), true)},
		{"no sender", withBool(signal(iface, "PrepareForSleep", nullptr), true)},
		{"well-known name as sender",
		 withBool(signal(iface, "PrepareForSleep", "org.freedesktop.login1"), true)},
		{"other interface",
		 withBool(signal("org.example.Manager", "PrepareForSleep", kLoginOwner), true)},
		{"other member", withBool(signal(iface, "PrepareForReboot", kLoginOwner), true)},
		{"no argument", std::move(noArg)},
		{"string argument", std::move(stringArg)},
		{"shutdown without argument", signal(iface, "PrepareForShutdown", kLoginOwner)},
	};
	// Every case is rejected and none of them touches sleeping.
	for (Case &c : cases) {
		EXPECT_FALSE(monitor.handlePowerSignal(c.message.get())) << c.what;
		EXPECT_FALSE(sleeping) << c.what;
	}
	EXPECT_FALSE(monitor.handlePowerSignal(nullptr));
	// A method call is refused even from the right sender with the right interface and member.
	Message call(dbus_message_new_method_call(SessionMonitor::kLoginName, "/", iface,
						  "PrepareForSleep"));
	dbus_message_set_sender(call.get(), kLoginOwner);
	EXPECT_FALSE(monitor.handlePowerSignal(call.get()));
}

TEST_F(SessionMonitorTest, WithoutAKnownOwnerNothingCounts)
{
	// With the owner cleared, even the former owner's signals are rejected.
	monitor.setLoginOwner("");
	EXPECT_FALSE(monitor.handlePowerSignal(
		withBool(signal(SessionMonitor::kLoginInterface, "PrepareForSleep", kLoginOwner), true)
			.get()));
	EXPECT_FALSE(sleeping);
}

TEST_F(SessionMonitorTest, OwnerChangesComeOnlyFromTheBusDriver)
{
	const char *iface = SessionMonitor::kLoginInterface;
	// A peer that claims the name for itself is ignored, and its later signals still do not count.
	EXPECT_FALSE(monitor.handleOwnerChanged(
		ownerChanged(":1.50", SessionMonitor::kLoginName, ":1.50").get()));
	EXPECT_FALSE(monitor.handlePowerSignal(
		withBool(signal(iface, "PrepareForSleep", ":1.50"), true).get()));

	// Only the bus driver's report changes the owner. After it, the old owner's signals are
	// rejected and the new owner's are accepted.
	EXPECT_TRUE(monitor.handleOwnerChanged(
		ownerChanged("org.freedesktop.DBus", SessionMonitor::kLoginName, ":1.8").get()));
	EXPECT_FALSE(monitor.handlePowerSignal(
		withBool(signal(iface, "PrepareForSleep", kLoginOwner), true).get()));
	EXPECT_TRUE(monitor.handlePowerSignal(
		withBool(signal(iface, "PrepareForSleep", ":1.8"), true).get()));
	EXPECT_TRUE(sleeping);
}

TEST_F(SessionMonitorTest, ScreenLockSignalsOfTheScreenSaver)
{
	// Screen signals count only from the registered screen saver owner: unlock clears locked, and
	// lock sets it.
	monitor.setScreenSaverOwner(":1.3");
	const char *iface = "org.ukui.ScreenSaver";
	EXPECT_TRUE(monitor.handleScreenSignal(signal(iface, "unlock", ":1.3").get()));
	EXPECT_FALSE(locked);
	EXPECT_FALSE(monitor.handleScreenSignal(signal(iface, "lock", ":1.4").get()));
	EXPECT_FALSE(locked);
	EXPECT_TRUE(monitor.handleScreenSignal(signal(iface, "lock", ":1.3").get()));
	EXPECT_TRUE(locked);
}

TEST(SessionBusAddress, EnvironIsSplitOnNulOnly)
{
	// Blocks with embedded NULs need an explicit length, because a plain C string stops at the
	// first NUL.
	struct Case {
		std::string block;
		bool found;
		std::string address;
	} cases[] = {
		{std::string("HOME=/home/a\0DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/5/bus\0X=1",
			     66),
		 true, "unix:path=/run/user/5/bus"},
		{std::string("DBUS_SESSION_BUS_ADDRESS=unix:abstract=x\nmore"), true,
		 "unix:abstract=x\nmore"},
		{std::string("NOT_DBUS_SESSION_BUS_ADDRESS=unix:x\0", 36), false, ""},
		{std::string("A=1\nDBUS_SESSION_BUS_ADDRESS=unix:x"), false, ""},
		{std::string("DBUS_SESSION_BUS_ADDRESS=\0", 26), false, ""},
		{std::string(), false, ""},
	};
	for (const Case &c : cases) {
		std::string address;
		EXPECT_EQ(SessionMonitor::parseEnviron(c.block, address), c.found) << c.block;
		// The address is checked only when one is found.
		if (c.found) {
			EXPECT_EQ(address, c.address);
		}
	}
}

TEST(SessionBusAddress, TakenOnlyFromTheUsersOwnProcesses)
{
	cosapi::test::TempDir dir;
	// Paths are resolved under the temporary root, so the /proc and /run files written below are
	// the ones searched.
	cosapi::test::ScopedRootDir root(dir.path());
	std::string block("DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/bus\0", 44);
	// Files the test writes belong to the current user.
	dir.writeFile("proc/123/environ", block);
	dir.writeFile("proc/self/environ", block);

	char buffer[512];
	ASSERT_TRUE(SessionMonitor::find_session_bus_address(buffer, sizeof(buffer), getuid()));
	EXPECT_STREQ(buffer, "unix:path=/tmp/bus");

	/* Truncated to the buffer, always terminated. */
	char small[10];
	// A 10-byte buffer holds the first 9 characters and the terminator.
	ASSERT_TRUE(SessionMonitor::find_session_bus_address(small, sizeof(small), getuid()));
	EXPECT_STREQ(small, "unix:path");

	/* Another user's processes do not count; its runtime socket does. */
	uid_t other = getuid() + 1;
	// Another uid has no processes here, so the search fails but still fills in that user's
	// runtime socket path. Once the socket file exists, the same path is returned with success.
	EXPECT_FALSE(SessionMonitor::find_session_bus_address(buffer, sizeof(buffer), other));
	std::string expected = "unix:path=/run/user/" + std::to_string(other) + "/bus";
	EXPECT_EQ(std::string(buffer), expected);
	dir.writeFile("run/user/" + std::to_string(other) + "/bus", "");
	EXPECT_TRUE(SessionMonitor::find_session_bus_address(buffer, sizeof(buffer), other));
	EXPECT_EQ(std::string(buffer), expected);
}

} /* namespace */
