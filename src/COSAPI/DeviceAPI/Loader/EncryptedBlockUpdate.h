/* The update procedure of the encrypted-block boot loaders, the same on
 * every road: the image in 4096-byte blocks, each encrypted on its own with
 * the block key (3DES-EDE3-ECB, PKCS#7), then the SHA-256 of the plain
 * image. The road (how one loader command travels and how its status is
 * read) is the caller's. */
#ifndef COSAPI_DEVICEAPI_LOADER_ENCRYPTEDBLOCKUPDATE_H
#define COSAPI_DEVICEAPI_LOADER_ENCRYPTEDBLOCKUPDATE_H

#include <cstddef>
#include <functional>

#include "COSAPI/COSAPIType.h"

namespace cosapi {
namespace loader {

/* Sends one loader command (header and data) and returns the mapped status
 * of its reply. */
using LoaderCommandRoad = std::function<COSRet(const unsigned char *command, size_t length)>;

class EncryptedBlockUpdate
{
public:
	/* The 24-byte block key from the installed settings; a cipher failure
	 * is converted. */
	static COSRet deriveBlockKey(unsigned char key[24]);

	/* Encrypts one block (at most 4096 bytes) into out (room for 4,112);
	 * *outLength receives the ciphertext length. */
	static COSRet encryptBlock(const unsigned char key[24], const unsigned char *plain,
				   size_t length, unsigned char *out, size_t *outLength);

	/* The whole procedure; the first failure ends it. A null image with a
	 * length is ARGUMENTBAD before anything is sent. An image shorter than
	 * a block goes as one shortened first block. */
	static COSRet run(const unsigned char *image, size_t length,
			  COSAPI_ProgressCallback callback, void *user,
			  const LoaderCommandRoad &road);
};

} /* namespace loader */
} /* namespace cosapi */

#endif
