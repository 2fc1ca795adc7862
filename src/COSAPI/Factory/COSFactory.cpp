/*
 * Builds a connection bundle. It looks up the device type's Core maker, runs the Core's adapter
 * getter and then its API getters into owning slots, deletes the Core and moves the slots into a
 * COSInstance. Every failure becomes a COSRet: bad_alloc gives HOST_MEMORY and any other exception
 * gives UNKOWN. Every object already built is destroyed before the call returns.
 */
#include "COSAPI/Factory/COSFactory.h"

#include <memory>
#include <new>

#include "COSAPI/Factory/COSCoreCatalogue.h"
#include "COSAPI/Factory/COSInstance.h"
#include "COSAPI/Factory/CommonCore.h"

namespace {

/* One getter: the raw pointer it writes is owned at once. */
template<class T>
COSRet take(CommonCore &core, COSRet (CommonCore::*getter)(T **), std::unique_ptr<T> &slot)
{
	// The slot takes ownership whatever the getter returns, so an object that a failing getter
	// left in made is still deleted with the slot.
	T *made = nullptr;
	COSRet ret = (core.*getter)(&made);
	slot.reset(made);
	return ret;
}

/* The adapter, then the getters in slot order; the first failure ends it
 * and no later getter runs. */
COSRet buildParts(CommonCore &core, COSInstanceParts &parts)
{
	COSRet ret;
	if ((ret = take(core, &CommonCore::getBaseAPI, parts.baseAPI)) != COS_OK ||
	    (ret = take(core, &CommonCore::getEWalletAPI, parts.eWalletAPI)) != COS_OK ||
	    (ret = take(core, &CommonCore::getFPAPI, parts.fpAPI)) != COS_OK ||
	    (ret = take(core, &CommonCore::getAuthAPI, parts.authAPI)) != COS_OK ||
	    (ret = take(core, &CommonCore::getDevAPI, parts.devAPI)) != COS_OK ||
	    (ret = take(core, &CommonCore::getSKFAPI, parts.skfAPI)) != COS_OK ||
	    (ret = take(core, &CommonCore::getDiskAPI, parts.diskAPI)) != COS_OK ||
	    (ret = take(core, &CommonCore::getTestAPI, parts.testAPI)) != COS_OK ||
	    (ret = take(core, &CommonCore::getReaderAPI, parts.readerAPI)) != COS_OK ||
	    (ret = take(core, &CommonCore::getNRTBAPI, parts.nrtbAPI)) != COS_OK ||
	    (ret = take(core, &CommonCore::getTaxAPI, parts.taxAPI)) != COS_OK ||
	    (ret = take(core, &CommonCore::getPrinterAPI, parts.printerAPI)) != COS_OK ||
	    (ret = take(core, &CommonCore::getTXNAAPI, parts.txnaAPI)) != COS_OK ||
	    (ret = take(core, &CommonCore::getSPIAPI, parts.spiAPI)) != COS_OK)
		return ret;
	return COS_OK;
}

} /* namespace */

COSRet COSFactory::getCommonCore(_COSAPI_COSTYPE costype, CommonCore **out)
{
	if (!out)
		return COS_ARGUMENTBAD;
	// The unsigned cast turns any value above COSAPI_COSTYPE_MAX into NOT_SUPPORTED before the
	// catalogue is searched, and a negative value too if the type allows one.
	if (static_cast<uint32_t>(costype) > COSAPI_COSTYPE_MAX)
		return COS_NOT_SUPPORTED;

	CoreRow row;
	if (!cosapi::findCoreRow(costype, row))
		return COS_NOT_SUPPORTED;
	CommonCore *core = nullptr;
	try {
		// No exception from a maker escapes: bad_alloc becomes HOST_MEMORY, anything else becomes
		// UNKOWN, and *out is not written.
		core = row.make(costype, row.args);
	} catch (const std::bad_alloc &) {
		return COS_HOST_MEMORY;
	} catch (...) {
		return COS_UNKOWN;
	}
	if (!core)
		return COS_NOT_SUPPORTED;
	*out = core;
	return COS_OK;
}

COSRet COSFactory::getCOSInstance(void *, _COSAPI_COSTYPE costype, COSInstance **out)
{
	if (!out)
		return COS_ARGUMENTBAD;

	CommonCore *rawCore = nullptr;
	COSRet ret = getCommonCore(costype, &rawCore);
	// The Core is owned at once, so every return path below deletes it; when getCommonCore failed,
	// rawCore is null and parts stays empty.
	std::unique_ptr<CommonCore> core(rawCore);

	COSInstanceParts parts;
	if (ret == COS_OK) {
		try {
			ret = buildParts(*core, parts);
		} catch (const std::bad_alloc &) {
			ret = COS_HOST_MEMORY;
		} catch (...) {
			ret = COS_UNKOWN;
		}
	}

	/* The Core goes first; it never owns what it built. */
	core.reset();

	COSInstance *instance = nullptr;
	if (ret == COS_OK) {
		// If this allocation fails, the constructor never ran, so parts still holds every object
		// for the cleanup below.
		instance = new (std::nothrow) COSInstance(std::move(parts));
		if (!instance)
			ret = COS_HOST_MEMORY;
	}
	if (ret != COS_OK) {
		/* Whatever was built goes in the bundle's order, adapter last. */
		COSInstance doomed(std::move(parts));
		*out = nullptr;
		return ret;
	}
	*out = instance;
	return COS_OK;
}

COSRet COSFactory::releaseCOSInstance(COSInstance *instance)
{
	delete instance;
	return COS_OK;
}
