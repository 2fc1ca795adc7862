/*
 * Sorts the serial, CCID and user-kind group's rows onto test beds and builds the inputs the
 * runners connect with. bedOf looks a device type up in a fixed table and answers Bed::None for
 * any type the table lacks. rowsOn filters the group's rows by bed, while element and
 * serialContext build zeroed connection inputs.
 */
#include "SerialGroupBeds.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace serialrows {

namespace {

const std::map<int, Bed> &beds()
{
	// A function-local static, so the table is built once, on the first call; each key appears
	// once, and any type not listed falls to Bed::None in bedOf.
	static const std::map<int, Bed> kBeds = {
		{ 20, Bed::SerialModule },  { 47, Bed::PureModule },    { 52, Bed::SerialModule },
		{ 91, Bed::SerialModule },  { 102, Bed::SerialModule }, { 144, Bed::SerialModule },
		{ 156, Bed::SerialModule }, { 157, Bed::SerialModule }, { 211, Bed::SerialModule },
		{ 214, Bed::SerialModule }, { 216, Bed::SerialModule }, { 142, Bed::PassThrough },
		{ 159, Bed::LockModule },   { 212, Bed::LockModule },   { 195, Bed::SkfSerial },
		{ 219, Bed::SkfSerial },    { 18, Bed::Retired },       { 32, Bed::Loader },
		{ 34, Bed::Loader },        { 213, Bed::Loader },       { 227, Bed::Loader },
		{ 233, Bed::Loader },       { 10, Bed::UserKind },      { 129, Bed::UserKind },
		{ 130, Bed::UserKind },     { 188, Bed::UserKind },     { 210, Bed::UserKind },
		{ 27, Bed::Ccid },          { 60, Bed::Ccid },
	};
	return kBeds;
}

} /* namespace */

Bed bedOf(int costype)
{
	auto it = beds().find(costype);
	return it == beds().end() ? Bed::None : it->second;
}

std::vector<alltypes::TypeRow> rowsOn(std::initializer_list<Bed> wanted)
{
	std::vector<alltypes::TypeRow> out;
	// Rows keep the group's order; the break after a match adds a row at most once, even if the
	// same bed is named twice in wanted.
	for (const alltypes::TypeRow &row : alltypes::rowsOf(alltypes::TypeGroup::SerialCcidUser)) {
		const Bed bed = bedOf(row.costype);
		for (Bed w : wanted)
			if (bed == w) {
				out.push_back(row);
				break;
			}
	}
	return out;
}

_COSAPI_ENUM_ELEMENT element(int costype, const std::string &path)
{
	_COSAPI_ENUM_ELEMENT e;
	// Zeroing first leaves every field not set below at zero.
	std::memset(&e, 0, sizeof(e));
	e.costype = costype;
	// snprintf cuts a path that is too long to fit e.path and still ends it with a null.
	std::snprintf(e.path, sizeof(e.path), "%s", path.c_str());
	return e;
}

_cosDeviceContext serialContext(uint32_t baud, uint64_t timeoutMs)
{
	_cosDeviceContext context;
	std::memset(&context, 0, sizeof(context));
	context.serial = { baud, 0, 3, 0, 0 };
	// Without hasTimeout set, the timeout value below would not be marked as given.
	context.hasTimeout = 1;
	context.timeout = timeoutMs;
	return context;
}

} /* namespace serialrows */
