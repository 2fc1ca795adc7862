/*
 * Creates option records that already hold the sensor-type-0 defaults, and releases them.
 */
#include "g3_option.h"

#include "g3_base.h"

extern "C" g3_option *g3_alloc_option(void)
{
	auto *opt = static_cast<g3_option *>(KSAlloc(sizeof(g3_option)));
	if (opt)
		g3api_set_opt(0, opt);
	return opt;
}

extern "C" void g3_free_option(g3_option *opt)
{
	KSFree(opt);
}
