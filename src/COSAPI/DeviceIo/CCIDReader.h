/* One open CCID reader: its own libusb context and handle, the endpoints of
 * its CCID interface, the receive buffer, the message sequence counter, the
 * command mutex "USBCCID_Lock_" + path around every bulk exchange, and the
 * slot-change thread. Made by connect, destroyed by disconnect. */
#ifndef COSAPI_DEVICEIO_CCIDREADER_H
#define COSAPI_DEVICEIO_CCIDREADER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "COSAPI/DeviceIo/CCIDInner.h"
#include "COSAPI/DeviceIo/CCIDNamedMutex.h"
#include "COSAPI/DeviceIo/CCIDSlotWatcher.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/DeviceIo/USBWBFLibusb.h"

namespace cosapi {
namespace ccid {

class CCIDReader
{
public:
	/* Connect: opens the reader whose path is given. */
	static DeviceIoRet open(const char *path, std::unique_ptr<CCIDReader> &reader);
	/* Stops the slot-change thread, gives the interface back and closes. */
	~CCIDReader();
	CCIDReader(const CCIDReader &) = delete;
	CCIDReader &operator=(const CCIDReader &) = delete;

	/* Disconnect's first step: powers the card off (result ignored). */
	void powerOffForClose(const _deviceContext *ctx);
	DeviceIoRet sendCmd(const _deviceContext *ctx, const unsigned char *apdu, size_t apduLength,
			    unsigned char *reply, size_t *replyLength);
	DeviceIoRet reset(const _deviceContext *ctx, unsigned char *atr, size_t *atrLength);

private:
	CCIDReader(usbwbf::ContextPtr context, usbwbf::HandlePtr handle, const char *path,
		   const ReaderEndpoints &endpoints, std::unique_ptr<uint8_t[]> receive);

	/* The steps below run with the command mutex held. */
	DeviceIoRet CCID_Inner_Transfer(const _deviceContext *ctx, const unsigned char *apdu,
					size_t apduLength, unsigned char *reply,
					size_t *replyLength);
	DeviceIoRet CCID_Inner_PowerOn(const _deviceContext *ctx, unsigned char *atr,
				       size_t *atrLength);
	DeviceIoRet CCID_Inner_PowerOff(const _deviceContext *ctx);
	DeviceIoRet CCID_Inner_GetSlotStatus(const _deviceContext *ctx);
	/* A message without data: power on, power off, slot status. */
	DeviceIoRet shortMessage(const _deviceContext *ctx, uint8_t type);
	/* Sends one message (its sequence number at offset 6) and reads until
	 * its own reply is in the receive buffer. */
	DeviceIoRet exchange(const uint8_t *message, size_t length, uint64_t timeoutMs);
	DeviceIoRet CCID_Inner_sendcmd_out(const uint8_t *message, size_t length,
					   uint64_t timeoutMs);
	DeviceIoRet CCID_Inner_sendcmd_in(uint64_t timeoutMs);
	uint8_t nextSequence() { return m_sequence++; }

	usbwbf::ContextPtr m_context;
	usbwbf::HandlePtr m_handle;
	CCIDNamedMutex m_commandMutex;
	const std::string m_path;
	const ReaderEndpoints m_endpoints;
	uint8_t m_detachedDriver = kNoDetachedDriver;
	/* Guarded by the command mutex. */
	std::unique_ptr<uint8_t[]> m_receive;
	size_t m_receiveLength = 0;
	uint8_t m_sequence = 0;
	/* Last: stopped before anything it borrows goes. */
	std::unique_ptr<CCIDSlotWatcher> m_watcher;
};

} /* namespace ccid */
} /* namespace cosapi */

#endif
