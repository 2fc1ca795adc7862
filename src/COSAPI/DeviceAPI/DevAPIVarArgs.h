/* The variadic arguments of the fingerprint-module device APIs, read once here:
 * toLoader takes two unsigned longs (not used) and the int selector;
 * sendCommand/sendCommandEx the request, its length, the reply and the
 * reply length in/out; writeSN the data and its length. */
#ifndef COSAPI_DEVICEAPI_DEVAPIVARARGS_H
#define COSAPI_DEVICEAPI_DEVAPIVARARGS_H

#include <cstdarg>
#include <cstddef>

namespace cosapi {
namespace fpdev {
struct CommandArgs {
	const unsigned char *data;
	size_t length;
	unsigned char *output;
	size_t *outputLength;
};

inline int readToLoaderMode(va_list args)
{
	(void)va_arg(args, unsigned long);
	(void)va_arg(args, unsigned long);
	return va_arg(args, int);
}

inline CommandArgs readCommandArgs(va_list args)
{
	CommandArgs out;
	out.data = va_arg(args, const unsigned char *);
	out.length = va_arg(args, size_t);
	out.output = va_arg(args, unsigned char *);
	out.outputLength = va_arg(args, size_t *);
	return out;
}

struct DataArgs {
	const unsigned char *data;
	size_t length;
};

inline DataArgs readDataArgs(va_list args)
{
	DataArgs out;
	out.data = va_arg(args, const unsigned char *);
	out.length = va_arg(args, size_t);
	return out;
}

} /* namespace fpdev */
} /* namespace cosapi */

#endif
