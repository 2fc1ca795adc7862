/* Fixture helpers the USB-family transport tests share: an emulated bus
 * with one device whose module answers each request reversed, a connect
 * and an exchange through one transport's entry points, and the check of
 * a whole exchange through the dispatcher. */
#ifndef TESTS_COSAPI_DEVICEIO_USB_USBTRANSPORTTESTSUPPORT_H
#define TESTS_COSAPI_DEVICEIO_USB_USBTRANSPORTTESTSUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "sim/usb/EmulatedUsbDevice.h"
#include "sim/usb/UsbTestbed.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

namespace usbtest {

using Bytes = std::vector<uint8_t>;

/* The device answers each request with the request reversed. */
inline Bytes reversed(const Bytes &request)
{
	return Bytes(request.rbegin(), request.rend());
}

inline std::string bytes(const char *data, size_t length)
{
	return std::string(data, length);
}

inline _deviceContext contextFor(uint32_t mode, uint64_t timeoutMs = 0)
{
	_deviceContext ctx{};
	ctx.mode = mode;
	ctx.hasTimeout = timeoutMs ? 1 : 0;
	ctx.timeout = timeoutMs;
	return ctx;
}

/* An emulated bus that must be redirected by umockdev. */
class UsbBusFixture : public ::testing::Test
{
protected:
	void SetUp() override
	{
		bed = std::make_unique<cosapi::sim::UsbTestbed>();
		ASSERT_TRUE(bed->redirected()) << "run under umockdev-wrapper";
	}
	void TearDown() override { bed.reset(); }

	std::unique_ptr<cosapi::sim::UsbTestbed> bed;
};

using EnumEntry = DeviceIoRet (*)(void *ctx, char *paths, size_t *length, size_t *count);
using InnerEnumEntry = DeviceIoRet (*)(const uint16_t *vendorIds, const uint16_t *productIds,
				       const uint32_t *kindCodes, size_t pairs, void *ctx,
				       char *buffer, size_t *length, size_t *count);

/* With nothing on the bus: no paths, a zero count, the buffer untouched. */
inline void expectNoDevice(EnumEntry enumerate)
{
	char buffer[64];
	std::memset(buffer, 'k', sizeof(buffer));
	size_t length = sizeof(buffer);
	size_t count = 7;
	ASSERT_EQ(enumerate(nullptr, buffer, &length, &count), DEVIO_OK);
	EXPECT_EQ(length, 0u);
	EXPECT_EQ(count, 0u);
	EXPECT_EQ(buffer[0], 'k');
}

/* With the kind's (vendor, product) at addresses 5 and 6: the length
 * asked for with no buffer, nothing copied into a short one, the list into
 * one that fits, and the arguments refused. Leaves the list in `buffer`. */
inline void expectShortAndMissingBuffers(EnumEntry enumerate, InnerEnumEntry inner,
					 uint16_t vendor, uint16_t product, char (&buffer)[27])
{
	const std::string list("0001:0005:00\0" "0001:0006:00\0" "\0", 27);

	size_t length = 0;
	size_t count = 0;
	ASSERT_EQ(enumerate(nullptr, nullptr, &length, &count), DEVIO_OK);
	EXPECT_EQ(length, 27u);
	EXPECT_EQ(count, 2u);

	std::memset(buffer, 'k', sizeof(buffer));
	length = 26;
	count = 0;
	ASSERT_EQ(enumerate(nullptr, buffer, &length, &count), DEVIO_BUFFER_TOO_SMALL);
	EXPECT_EQ(length, 27u);
	EXPECT_EQ(count, 2u);
	EXPECT_EQ(bytes(buffer, sizeof(buffer)), std::string(27, 'k')) << "nothing copied";

	length = 27;
	ASSERT_EQ(enumerate(nullptr, buffer, &length, &count), DEVIO_OK);
	EXPECT_EQ(bytes(buffer, 27), list);

	EXPECT_EQ(enumerate(nullptr, buffer, nullptr, &count), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(enumerate(nullptr, buffer, &length, nullptr), DEVIO_ARGUMENTBAD);
	EXPECT_EQ(inner(nullptr, &product, nullptr, 1, nullptr, buffer, &length, &count),
		  DEVIO_ARGUMENTBAD);
	EXPECT_EQ(inner(&vendor, nullptr, nullptr, 1, nullptr, buffer, &length, &count),
		  DEVIO_ARGUMENTBAD);
}

/* The entry points of one transport. */
struct TransportEntries {
	DeviceIoRet (*connect)(const char *path, _deviceContext *ctx, void **device);
	DeviceIoRet (*disconnect)(void *device, _deviceContext *ctx);
	DeviceIoRet (*send)(void *device, _deviceContext *ctx, const unsigned char *input,
			    size_t inputLength, unsigned char *output, size_t *outputLength);
};

/* One device at `path` on the bus, answered by a `Module`, and the
 * transport's connection to it (disconnected at the end when still open). */
template <class Module>
class UsbTransportFixture : public UsbBusFixture
{
protected:
	UsbTransportFixture(TransportEntries entries, cosapi::sim::UsbDeviceDesc desc, const char *path)
		: entries_(entries), desc_(std::move(desc)), path_(path)
	{
	}

	void SetUp() override
	{
		UsbBusFixture::SetUp();
		if (HasFatalFailure())
			return;
		module.respondWith(reversed);
		device = &bed->addDevice(desc_, &module);
	}
	void TearDown() override
	{
		if (transport) {
			EXPECT_EQ(entries_.disconnect(transport, nullptr), DEVIO_OK);
		}
		UsbBusFixture::TearDown();
	}

	void connect(const char *path = nullptr)
	{
		ASSERT_EQ(entries_.connect(path ? path : path_, nullptr, &transport), DEVIO_OK);
		ASSERT_NE(transport, nullptr);
	}

	/* One exchange with an output buffer of `capacity` bytes, filled with
	 * 0xEE beforehand; on success reply holds what came back. */
	DeviceIoRet send(_deviceContext *ctx, const Bytes &request, Bytes &reply,
			 size_t capacity = 1024)
	{
		reply.assign(capacity, 0xEE);
		size_t length = capacity;
		const DeviceIoRet rc = entries_.send(transport, ctx, request.data(), request.size(),
						     reply.data(), &length);
		replyLength = length;
		if (rc == DEVIO_OK)
			reply.resize(length);
		return rc;
	}

	/* With no serial ports, the dispatcher lists this one device as
	 * `devType`, and connect, exchange, reset and disconnect go through. */
	void exchangeThroughTheDispatcher(uint32_t devType)
	{
		cosapi::test::TempDir emptyRoot;
		emptyRoot.makeDir("sys/class/tty");
		cosapi::test::ScopedRootDir root(emptyRoot.path());
		DevEnumRecord records[4];
		size_t count = 4;
		ASSERT_EQ(DeviceIo_EnumDevice_Ex(nullptr, records, &count), DEVIO_OK);
		ASSERT_EQ(count, 1u);
		EXPECT_EQ(records[0].devType, devType);
		EXPECT_STREQ(records[0].path, path_);

		DevHandle *handle = nullptr;
		ASSERT_EQ(DeviceIo_Connect_Ex(&records[0], nullptr, &handle), DEVIO_OK);
		const unsigned char request[3] = { 1, 2, 3 };
		unsigned char reply[8];
		size_t length = sizeof(reply);
		ASSERT_EQ(DeviceIo_SendCmd_Ex(handle, nullptr, request, 3, reply, &length), DEVIO_OK);
		ASSERT_EQ(length, 3u);
		EXPECT_EQ(reply[0], 3);
		EXPECT_EQ(DeviceIo_Reset_Ex(handle, nullptr, reply, &length), DEVIO_OK);
		EXPECT_EQ(DeviceIo_DisConnect_Ex(handle, nullptr), DEVIO_OK);
		EXPECT_EQ(device->openClients(), 0u);
	}

	cosapi::test::FakeClock clock;
	Module module;
	cosapi::sim::EmulatedUsbDevice *device = nullptr;
	void *transport = nullptr;
	size_t replyLength = 0;

private:
	TransportEntries entries_;
	cosapi::sim::UsbDeviceDesc desc_;
	const char *path_;
};

} /* namespace usbtest */

#endif
