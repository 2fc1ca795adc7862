/* An allocator for containers of plaintext and other secrets: every block it
 * takes back (on growth, shrinking or destruction) is wiped first. */
#ifndef COSAPI_COMMUTIL_COMMUTILCRYPTOSECRETALLOCATOR_H
#define COSAPI_COMMUTIL_COMMUTILCRYPTOSECRETALLOCATOR_H

#include <openssl/crypto.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace cosapi {
namespace crypto {

template<typename T>
class SecretAllocator
{
public:
	using value_type = T;

	SecretAllocator() noexcept = default;
	template<typename U>
	SecretAllocator(const SecretAllocator<U> &) noexcept
	{
	}

	T *allocate(size_t n) { return std::allocator<T>().allocate(n); }
	void deallocate(T *block, size_t n) noexcept
	{
		if (block)
			OPENSSL_cleanse(block, n * sizeof(T));
		std::allocator<T>().deallocate(block, n);
	}

	friend bool operator==(const SecretAllocator &, const SecretAllocator &) { return true; }
	friend bool operator!=(const SecretAllocator &, const SecretAllocator &) { return false; }
};

/* Bytes that are wiped before their memory is given back. */
using SecretBytes = std::vector<unsigned char, SecretAllocator<unsigned char>>;

} /* namespace crypto */
} /* namespace cosapi */

#endif
