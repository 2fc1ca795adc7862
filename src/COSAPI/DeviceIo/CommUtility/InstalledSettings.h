/* The values in force of one settings unit (the unit derives from
 * InstalledSettings<Unit>): they start as the unit's compiled-in values, a
 * product replaces them whole with install, and readers take a copy under
 * the lock, so a reader never sees half of an install. */
#ifndef COSAPI_DEVICEIO_COMMUTILITY_INSTALLEDSETTINGS_H
#define COSAPI_DEVICEIO_COMMUTILITY_INSTALLEDSETTINGS_H

#include <mutex>

template<class Unit>
class InstalledSettings
{
public:
	/* A copy of the values in force. */
	static Unit current()
	{
		std::lock_guard<std::mutex> lock(mutex());
		return installed();
	}

	/* Replaces the values in force for everything that reads them later. */
	static void install(const Unit &settings)
	{
		std::lock_guard<std::mutex> lock(mutex());
		installed() = settings;
	}

	/* Back to the compiled-in values. */
	static void restoreDefaults() { install(Unit()); }

private:
	static std::mutex &mutex()
	{
		static std::mutex m;
		return m;
	}

	static Unit &installed()
	{
		static Unit settings;
		return settings;
	}
};

#endif
