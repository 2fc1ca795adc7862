#include "COSAPI/Factory/COSCoreCatalogue.h"

#include <initializer_list>
#include <map>
#include <mutex>

#include "COSAPI/Factory/COSCoreCatalogueSeam.h"

namespace {

/* One row per device type that has a Core: the device type, the maker of
 * its Core and the fixed arguments, e.g. { 172, &makeWBFMOCCore, { 10 } }
 * for a Core whose adapter sleeps 10 ms after each write. The rows arrive
 * together with their Core classes; a device type without a row answers
 * NOT_SUPPORTED. */
const std::initializer_list<CoreRow> kCoreRows = {
};

std::mutex &testRowsMutex()
{
	static std::mutex mutex;
	return mutex;
}

std::map<_COSAPI_COSTYPE, CoreRow> &testRows()
{
	static std::map<_COSAPI_COSTYPE, CoreRow> rows;
	return rows;
}

} /* namespace */

namespace cosapi {

bool findCoreRow(_COSAPI_COSTYPE costype, CoreRow &row)
{
	{
		std::lock_guard<std::mutex> lock(testRowsMutex());
		auto it = testRows().find(costype);
		if (it != testRows().end()) {
			row = it->second;
			return true;
		}
	}
	for (const CoreRow &candidate : kCoreRows) {
		if (candidate.costype == costype && candidate.make) {
			row = candidate;
			return true;
		}
	}
	return false;
}

namespace seam {

void setCoreRow(_COSAPI_COSTYPE costype, CoreMaker make, const CoreArgs &args)
{
	std::lock_guard<std::mutex> lock(testRowsMutex());
	if (make)
		testRows()[costype] = CoreRow{ costype, make, args };
	else
		testRows().erase(costype);
}

void clearCoreRows()
{
	std::lock_guard<std::mutex> lock(testRowsMutex());
	testRows().clear();
}

} /* namespace seam */
} /* namespace cosapi */
