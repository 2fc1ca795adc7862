/* The read buffer an adapter owns for its replies: made on first use and
 * then kept, never zero-filled (only the bytes a transfer reports are
 * read), wiped when the adapter goes. A lease holds it for one read phase,
 * so two threads sharing an adapter never read into it at once. */
#ifndef COSAPI_COMMANDCHANNEL_RECEIVEBUFFER_H
#define COSAPI_COMMANDCHANNEL_RECEIVEBUFFER_H

#include <cstddef>
#include <memory>
#include <mutex>

class ReceiveBuffer
{
public:
	explicit ReceiveBuffer(size_t size);
	~ReceiveBuffer();

	ReceiveBuffer(const ReceiveBuffer &) = delete;
	ReceiveBuffer &operator=(const ReceiveBuffer &) = delete;

	class Lease
	{
	public:
		/* Null when the memory cannot be had. */
		unsigned char *data() const { return data_; }
		size_t size() const { return size_; }

	private:
		friend class ReceiveBuffer;
		Lease(std::unique_lock<std::mutex> lock, unsigned char *data, size_t size)
			: lock_(std::move(lock)), data_(data), size_(size)
		{
		}

		std::unique_lock<std::mutex> lock_;
		unsigned char *data_;
		size_t size_;
	};

	Lease lease();

private:
	const size_t size_;
	std::mutex mutex_;
	std::unique_ptr<unsigned char[]> data_;
};

#endif
