/* Listens on D-Bus for the login manager's sleep and shutdown announcements
 * (system bus) and the screen saver's lock and unlock (session bus), and
 * keeps the device's two flags current. Each loop is meant for a thread of
 * its own; nothing starts them by default. */
#ifndef DEVICES_SESSIONMONITOR_H
#define DEVICES_SESSIONMONITOR_H

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "COSAPI/COSRet.h"

struct DBusMessage;
struct DBusConnection;

class SessionMonitor
{
public:
	static const char kLoginName[];
	static const char kLoginInterface[];
	static const char kScreenSaverName[];
	static const char kScreenSaverInterface[];
	static constexpr uint64_t kPollUs = 64000;

	/* The flags are borrowed from the device and must outlive the monitor. */
	SessionMonitor(std::atomic<bool> &systemSleeping, std::atomic<bool> &screenLocked);

	/* Run until stop(); UNKOWN when the bus cannot be set up. */
	COSRet power_state_monitor();
	COSRet user_login_monitor();
	void stop() { m_stop = true; }

	/* A session bus address for the given user: from the environment of one
	 * of that user's processes, else the user's runtime bus socket when it
	 * exists. */
	static bool find_session_bus_address(char *buffer, size_t size, uid_t uid);
	/* The address in one NUL-separated environment block. */
	static bool parseEnviron(const std::string &block, std::string &address);

	/* Message handlers; true when the message changed or confirmed a flag.
	 * Only signals whose sender owns the source's bus name count. */
	bool handlePowerSignal(DBusMessage *message);
	bool handleScreenSignal(DBusMessage *message);
	/* The bus driver's NameOwnerChanged keeps the owners current. */
	bool handleOwnerChanged(DBusMessage *message);

	void setLoginOwner(const std::string &owner) { m_loginOwner = owner; }
	void setScreenSaverOwner(const std::string &owner) { m_screenOwner = owner; }

private:
	COSRet runLoop(DBusConnection *connection, bool power);

	std::atomic<bool> &m_systemSleeping;
	std::atomic<bool> &m_screenLocked;
	std::atomic<bool> m_stop{false};
	std::string m_loginOwner;
	std::string m_screenOwner;
};

#endif
