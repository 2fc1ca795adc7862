/* The raw value of an enum argument that came from outside: a C caller may
 * pass any integer, and loading such a value as the enum type is undefined.
 * Reading it without a typed load lets the callee refuse it instead. */
#ifndef COSAPI_DEVICEIO_COMMUTILITY_ENUMVALUE_H
#define COSAPI_DEVICEIO_COMMUTILITY_ENUMVALUE_H

#include <cstring>
#include <type_traits>

namespace cosapi {

template <typename E>
std::underlying_type_t<E> rawEnum(const E &value)
{
	static_assert(std::is_enum<E>::value, "rawEnum takes an enum");
	std::underlying_type_t<E> raw;
	std::memcpy(&raw, &value, sizeof raw);
	return raw;
}

} /* namespace cosapi */

#endif
