/* The send input both mass-storage transports take: one byte n, the n
 * command-block bytes, then the data to send to the device. */
#ifndef COSAPI_DEVICEIO_MASSSTORAGEFRAME_H
#define COSAPI_DEVICEIO_MASSSTORAGEFRAME_H

#include <cstddef>
#include <cstdint>

#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/MassStorageWire.h"

namespace cosapi {
namespace massstorage {

class MassStorageFrame
{
public:
	/* False when the input is missing, empty or shorter than its n says. */
	bool parse(const unsigned char *input, size_t length)
	{
		ByteReader reader(input, input ? length : 0);
		uint8_t n = 0;
		if (!reader.u8(n) || !reader.view(n, m_commandBlock))
			return false;
		m_commandLength = n;
		m_dataLength = reader.remaining();
		return reader.view(m_dataLength, m_data);
	}

	const uint8_t *commandBlock() const { return m_commandBlock; }
	size_t commandLength() const { return m_commandLength; }
	const uint8_t *data() const { return m_data; }
	size_t dataLength() const { return m_dataLength; }

	/* The context's time-out when it names one, else the default. */
	static uint64_t timeoutMs(const _deviceContext &ctx)
	{
		return ctx.hasTimeout ? ctx.timeout : kDefaultTimeoutMs;
	}

private:
	const uint8_t *m_commandBlock = nullptr;
	size_t m_commandLength = 0;
	const uint8_t *m_data = nullptr;
	size_t m_dataLength = 0;
};

} /* namespace massstorage */
} /* namespace cosapi */

#endif
