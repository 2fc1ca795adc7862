/* Single DES lives in the crypto library's legacy provider, which is loaded
 * on first use only. */
#ifndef COSAPI_COMMUTIL_COMMUTILCRYPTOLEGACY_H
#define COSAPI_COMMUTIL_COMMUTILCRYPTOLEGACY_H

namespace cosapi {
namespace crypto {

class LegacyProvider
{
public:
	/* Loads the legacy provider, together with the default one, once per
	 * process; safe from any thread. False when it is not available. */
	static bool ensureLoaded();
};

} /* namespace crypto */
} /* namespace cosapi */

#endif
