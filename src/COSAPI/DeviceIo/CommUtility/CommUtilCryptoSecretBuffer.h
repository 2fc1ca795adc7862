/* Working memory for keys and intermediate values: zero-filled when made,
 * wiped before it is freed. */
#ifndef COSAPI_COMMUTIL_COMMUTILCRYPTOSECRETBUFFER_H
#define COSAPI_COMMUTIL_COMMUTILCRYPTOSECRETBUFFER_H

#include <openssl/crypto.h>

#include <cstddef>

namespace cosapi {
namespace crypto {

class SecretBuffer
{
public:
	explicit SecretBuffer(size_t size)
		: size_(size),
		  data_(size ? static_cast<unsigned char *>(OPENSSL_zalloc(size)) : nullptr)
	{
	}

	~SecretBuffer()
	{
		if (data_)
			OPENSSL_clear_free(data_, size_);
	}

	SecretBuffer(const SecretBuffer &) = delete;
	SecretBuffer &operator=(const SecretBuffer &) = delete;

	/* False when the memory could not be had. */
	bool ok() const { return size_ == 0 || data_ != nullptr; }
	unsigned char *data() { return data_; }
	const unsigned char *data() const { return data_; }
	size_t size() const { return size_; }

private:
	size_t size_;
	unsigned char *data_;
};

} /* namespace crypto */
} /* namespace cosapi */

#endif
