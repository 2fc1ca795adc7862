/* Transport adapter base: one subclass per device family. */
#ifndef COSAPI_BASEAPIEX_H
#define COSAPI_BASEAPIEX_H

class BaseAPIEx
{
public:
	virtual ~BaseAPIEx() = default;
};

#endif
