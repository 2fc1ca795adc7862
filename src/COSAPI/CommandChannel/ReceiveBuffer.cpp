/*
 * Allocates the adapter's reply buffer lazily under its mutex and hands it out in a lease that
 * keeps the mutex locked until the lease is destroyed.
 */
#include "COSAPI/CommandChannel/ReceiveBuffer.h"

#include <new>

#include <openssl/crypto.h>

ReceiveBuffer::ReceiveBuffer(size_t size) : size_(size)
{
}

ReceiveBuffer::~ReceiveBuffer()
{
	/* Replies may have carried keys or templates. */
	if (data_)
		OPENSSL_cleanse(data_.get(), size_);
}

ReceiveBuffer::Lease ReceiveBuffer::lease()
{
	std::unique_lock<std::mutex> lock(mutex_);
	if (!data_)
		data_.reset(new (std::nothrow) unsigned char[size_]);
	// A failed allocation yields a null lease of size 0, and the next lease tries to allocate
	// again.
	return Lease(std::move(lock), data_.get(), data_ ? size_ : 0);
}
