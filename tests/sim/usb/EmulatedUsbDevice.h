/* One emulated USB device under umockdev: its usbdevfs node answers the
 * ioctls that libusb issues, and its endpoints are served by a
 * UsbDeviceHandler. Made and owned by UsbTestbed. */
#ifndef TESTS_SIM_USB_EMULATEDUSBDEVICE_H
#define TESTS_SIM_USB_EMULATEDUSBDEVICE_H

#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sim/usb/UsbDeviceDesc.h"

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace cosapi {
namespace sim {

class UsbDeviceHandler;

class EmulatedUsbDevice
{
public:
	/* Adds the device to the testbed under the sysfs directory name; with
	 * a handler its node is emulated, without one it can only be
	 * enumerated. */
	EmulatedUsbDevice(UMockdevTestbed *testbed, const UsbDeviceDesc &spec,
			  const std::string &sysName, UsbDeviceHandler *handler);
	~EmulatedUsbDevice();
	EmulatedUsbDevice(const EmulatedUsbDevice &) = delete;
	EmulatedUsbDevice &operator=(const EmulatedUsbDevice &) = delete;

	const UsbDeviceDesc &spec() const { return spec_; }
	/* "/dev/bus/usb/BBB/DDD" */
	const std::string &devNode() const { return devNode_; }

	/* Offers waiting transfers to the handler again, e.g. after a test
	 * queued a late reply. Not from inside the handler. */
	void wake();
	/* The device goes away: waiting and later transfers end with -ENODEV,
	 * and its sysfs entry and node disappear, so it can neither be
	 * enumerated nor opened again. */
	void unplug();

	/* Host-side opens of the node so far (counted when the host's first
	 * ioctl arrives), and the descriptors open on it right now. */
	unsigned opens() const;
	unsigned openClients() const;
	/* Transfers the host submitted and discarded (its time-outs). */
	unsigned submitted() const;
	unsigned discarded() const;
	unsigned claims() const;
	/* Control requests the host made (string descriptors and others). */
	unsigned controls() const;
	/* Kernel drivers of interfaces specified with one: detached and
	 * re-attached by the host so far, and whether one holds the interface. */
	unsigned detaches() const;
	unsigned attaches() const;
	bool kernelDriverBound(unsigned interfaceNumber) const;
	/* While set, the kernel drivers refuse to be detached (EPERM, as for a
	 * host without the right to), so their interfaces stay busy. */
	void pinKernelDrivers(bool pinned);

private:
	/* A submitted transfer. Its result is written into the client's urb
	 * when the client reaps it. */
	struct Urb {
		UMockdevIoctlClient *client = nullptr;
		unsigned long clientAddress = 0; /* the client's usbdevfs_urb */
		uint8_t type = 0;
		uint8_t endpoint = 0;
		size_t length = 0;           /* buffer length */
		size_t accepted = 0;         /* OUT: the bytes the device took */
		std::vector<uint8_t> data;   /* OUT: what the host sent; IN: the reply */
		int status = 0;
		bool control = false;        /* data: the data stage, behind the setup packet */
		bool controlIn = false;
	};

	static int handleIoctlThunk(UMockdevIoctlBase *base, UMockdevIoctlClient *client,
				    void *self);
	static void clientConnectedThunk(UMockdevIoctlBase *base, UMockdevIoctlClient *client,
					 void *self);
	/* Frees the transfers of a host that closed the node, when umockdev
	 * reports it (it may not): hosts reap or discard their transfers
	 * before closing, as libusb does. */
	static void clientVanishedThunk(UMockdevIoctlBase *base, UMockdevIoctlClient *client,
					void *self);

	bool handleIoctl(UMockdevIoctlClient *client);
	void submit(UMockdevIoctlClient *client);
	void reap(UMockdevIoctlClient *client);
	void discard(UMockdevIoctlClient *client);
	/* A control URB: answered at once. */
	void submitControl(UMockdevIoctlClient *client, UMockdevIoctlData *urbData, Urb urb);
	int answerControl(const uint8_t *setup, const uint8_t *data, size_t length,
			  std::vector<uint8_t> &reply);
	bool hasKernelDriver(unsigned number) const;
	/* USBDEVFS_GETDRIVER and USBDEVFS_IOCTL (detach, attach). */
	void getDriver(UMockdevIoctlClient *client);
	void driverIoctl(UMockdevIoctlClient *client);
	bool knownEndpoint(uint8_t endpoint) const;
	bool knownInterface(unsigned number) const;
	/* Offers pending transfers to the handler until none progresses. */
	void serviceLocked();
	void finishLocked(Urb urb, int status);
	void signalLocked();
	static void releaseUrb(Urb &urb);

	UMockdevTestbed *testbed_;
	UsbDeviceDesc spec_;
	UsbDeviceHandler *handler_;
	std::string sysPath_;
	std::string devNode_;
	UMockdevIoctlBase *ioctl_ = nullptr;
	std::string fifoPath_;
	int fifo_ = -1;

	mutable std::mutex mutex_;
	std::deque<Urb> pending_;
	std::deque<Urb> done_;
	bool unplugged_ = false;
	unsigned opens_ = 0;
	unsigned submitted_ = 0;
	unsigned discarded_ = 0;
	unsigned claims_ = 0;
	unsigned controls_ = 0;
	unsigned detaches_ = 0;
	unsigned attaches_ = 0;
	std::set<unsigned> driverBound_;
	bool driversPinned_ = false;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
