#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoLegacy.h"

#include <openssl/provider.h>

#include <cstdlib>
#include <mutex>

namespace cosapi {
namespace crypto {

namespace {

OSSL_PROVIDER *defaultProvider = nullptr;
OSSL_PROVIDER *legacyProvider = nullptr;

/* Runs before the crypto library's own clean-up at exit (handlers run in
 * reverse order of registration), so the legacy provider's child context
 * is given back through its teardown instead of being dropped. The default
 * provider stays: code that runs later during exit may still need it. */
void unloadAtExit()
{
	if (legacyProvider)
		OSSL_PROVIDER_unload(legacyProvider);
	legacyProvider = nullptr;
}

} /* namespace */

bool LegacyProvider::ensureLoaded()
{
	static std::once_flag once;
	static bool loaded = false;

	std::call_once(once, [] {
		/* Loading a provider by hand stops the default one from being
		 * loaded implicitly, so it is loaded first, explicitly. */
		defaultProvider = OSSL_PROVIDER_load(nullptr, "default");
		legacyProvider = OSSL_PROVIDER_load(nullptr, "legacy");
		std::atexit(unloadAtExit);
		loaded = defaultProvider != nullptr && legacyProvider != nullptr;
	});
	return loaded;
}

} /* namespace crypto */
} /* namespace cosapi */
