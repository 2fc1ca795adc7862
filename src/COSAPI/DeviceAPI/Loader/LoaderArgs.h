/* The variadic tails of the loader operations, read in the order the
 * library functions pass them. */
#ifndef COSAPI_DEVICEAPI_LOADER_LOADERARGS_H
#define COSAPI_DEVICEAPI_LOADER_LOADERARGS_H

#include <cstdarg>
#include <cstddef>

#include "COSAPI/COSAPIType.h"

namespace cosapi {
namespace loader {

/* updateCOS: image, length, callback, user pointer, selector. */
struct UpdateArgs {
	const unsigned char *image = nullptr;
	size_t length = 0;
	COSAPI_ProgressCallback callback = nullptr;
	void *user = nullptr;
	int selector = 0;

	static UpdateArgs read(va_list args)
	{
		UpdateArgs a;
		a.image = va_arg(args, const unsigned char *);
		a.length = va_arg(args, size_t);
		a.callback = va_arg(args, COSAPI_ProgressCallback);
		a.user = va_arg(args, void *);
		a.selector = va_arg(args, int);
		return a;
	}
};

/* sendCommand, and sendCommandEx after its type: data, length, output,
 * output length (in/out). */
struct RawCommandArgs {
	const unsigned char *data = nullptr;
	size_t length = 0;
	unsigned char *out = nullptr;
	size_t *outLength = nullptr;

	static RawCommandArgs read(va_list args)
	{
		RawCommandArgs a;
		a.data = va_arg(args, const unsigned char *);
		a.length = va_arg(args, size_t);
		a.out = va_arg(args, unsigned char *);
		a.outLength = va_arg(args, size_t *);
		return a;
	}
};

} /* namespace loader */
} /* namespace cosapi */

#endif
