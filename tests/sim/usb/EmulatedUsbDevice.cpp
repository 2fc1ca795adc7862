/*
 * Emulates one USB device for libusb through umockdev. The constructor adds a udev/sysfs record
 * with the descriptors. When a handler is given, it also attaches an ioctl handler to the device
 * node. Submitted bulk and interrupt URBs wait in pending_ until the UsbDeviceHandler completes
 * them in serviceLocked. Control URBs finish at once. Finished URBs stay in done_ until their own
 * client reaps them. A FIFO at the node's path is kept full while done_ is empty and drained
 * otherwise, so libusb's poll tracks reapable URBs. Queues and counters share mutex_, and each
 * queued URB holds a reference to its client.
 */
#include "sim/usb/EmulatedUsbDevice.h"

#include <errno.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <umockdev.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "sim/usb/UsbDeviceHandler.h"

namespace cosapi {
namespace sim {

namespace {

// Lowercase hex, two digits per byte. For example, {0x12, 0xAB} gives "12ab".
std::string hex(const std::vector<uint8_t> &bytes)
{
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (uint8_t b : bytes) {
		out.push_back(digits[b >> 4]);
		out.push_back(digits[b & 0x0F]);
	}
	return out;
}

// Formats up to two unsigned values into at most 127 characters. Callers with one placeholder
// leave b unused.
std::string format(const char *fmt, unsigned a, unsigned b = 0)
{
	char text[128];
	std::snprintf(text, sizeof(text), fmt, a, b);
	return text;
}

} /* namespace */

EmulatedUsbDevice::EmulatedUsbDevice(UMockdevTestbed *testbed, const UsbDeviceDesc &spec,
				     const std::string &sysName, UsbDeviceHandler *handler)
	: testbed_(testbed), spec_(spec), handler_(handler)
{
	// Interfaces specified with a kernel driver start bound. The host must detach them before
	// claiming them or transferring on their endpoints.
	for (const UsbInterfaceDesc &intf : spec.interfaces)
		if (intf.kernelDriver)
			driverBound_.insert(intf.number);
	// Example: bus 1, address 5 gives node bus/usb/001/005 and devNode_ /dev/bus/usb/001/005.
	const std::string node = format("bus/usb/%03u/%03u", spec.bus, spec.address);
	devNode_ = "/dev/" + node;
	sysPath_ = "/sys/devices/" + sysName;

	/* Text attributes end in an escaped newline, as the kernel's do. */
	std::string record;
	// P, N, E, A and H lines make up one umockdev record: the sysfs path, the node, udev
	// properties, text attributes, and the binary descriptors written as hex.
	record += "P: /devices/" + sysName + "\n";
	record += "N: " + node + "\n";
	record += "E: SUBSYSTEM=usb\n";
	record += "E: DEVNAME=" + devNode_ + "\n";
	record += "E: DEVTYPE=usb_device\n";
	record += format("E: BUSNUM=%03u\nE: DEVNUM=%03u\n", spec.bus, spec.address);
	record += format("A: busnum=%u\\n\nA: devnum=%u\\n\n", spec.bus, spec.address);
	record += "A: speed=480\\n\n";
	record += "A: bConfigurationValue=1\\n\n";
	record += format("A: idVendor=%04x\\n\nA: idProduct=%04x\\n\n", spec.vendorId,
			 spec.productId);
	record += "H: descriptors=" + hex(spec.descriptors()) + "\n";

	GError *error = nullptr;
	if (!umockdev_testbed_add_from_string(testbed_, record.c_str(), &error)) {
		std::string message = error ? error->message : "unknown";
		g_clear_error(&error);
		throw std::runtime_error("umockdev: cannot add device: " + message);
	}
	// Without a handler the device is only listed. No ioctl handler or FIFO is created for it.
	if (!handler_)
		return;

	ioctl_ = umockdev_ioctl_base_new();
	// this is the user data that each thunk casts back. The destructor detaches the ioctl handler
	// before anything else is torn down.
	g_signal_connect(ioctl_, "handle-ioctl", G_CALLBACK(handleIoctlThunk), this);
	g_signal_connect(ioctl_, "client-connected", G_CALLBACK(clientConnectedThunk), this);
	g_signal_connect(ioctl_, "client-vanished", G_CALLBACK(clientVanishedThunk), this);
	if (!umockdev_testbed_attach_ioctl(testbed_, devNode_.c_str(), ioctl_, &error)) {
		std::string message = error ? error->message : "unknown";
		g_clear_error(&error);
		throw std::runtime_error("umockdev: cannot attach ioctl handler: " + message);
	}

	/* libusb polls the node for POLLOUT to learn that a transfer can be
	 * reaped; a regular file is always ready and would make it spin. A FIFO
	 * that we keep full while nothing is reapable blocks that poll. */
	gchar *root = umockdev_testbed_get_root_dir(testbed_);
	fifoPath_ = std::string(root) + devNode_;
	g_free(root);
	::unlink(fifoPath_.c_str());
	if (::mkfifo(fifoPath_.c_str(), 0666) != 0)
		throw std::runtime_error("mkfifo failed for " + fifoPath_);
	fifo_ = ::open(fifoPath_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
	if (fifo_ < 0)
		throw std::runtime_error("cannot open " + fifoPath_);
	(void)::fcntl(fifo_, F_SETPIPE_SZ, 4096);
	std::lock_guard<std::mutex> lock(mutex_);
	// Starts the FIFO full, because nothing is reapable yet.
	signalLocked();
}

EmulatedUsbDevice::~EmulatedUsbDevice()
{
	// Detaching first stops new callbacks before the queued URBs give up their client references.
	if (ioctl_) {
		(void)umockdev_testbed_detach_ioctl(testbed_, devNode_.c_str(), nullptr);
		std::lock_guard<std::mutex> lock(mutex_);
		for (Urb &urb : pending_)
			releaseUrb(urb);
		for (Urb &urb : done_)
			releaseUrb(urb);
		pending_.clear();
		done_.clear();
		g_object_unref(ioctl_);
	}
	if (fifo_ >= 0)
		::close(fifo_);
}

int EmulatedUsbDevice::handleIoctlThunk(UMockdevIoctlBase *, UMockdevIoctlClient *client,
					void *self)
{
	// handleIoctl completes every request itself and always returns true, so umockdev always sees
	// TRUE.
	return static_cast<EmulatedUsbDevice *>(self)->handleIoctl(client) ? TRUE : FALSE;
}

void EmulatedUsbDevice::clientConnectedThunk(UMockdevIoctlBase *, UMockdevIoctlClient *,
					     void *self)
{
	EmulatedUsbDevice *device = static_cast<EmulatedUsbDevice *>(self);
	std::lock_guard<std::mutex> lock(device->mutex_);
	// opens_ only grows. Clients that vanish do not lower it.
	device->opens_++;
}

void EmulatedUsbDevice::clientVanishedThunk(UMockdevIoctlBase *, UMockdevIoctlClient *client,
					    void *self)
{
	EmulatedUsbDevice *device = static_cast<EmulatedUsbDevice *>(self);
	std::lock_guard<std::mutex> lock(device->mutex_);
	// Drops the gone client's URBs, pending or done, along with their references. It then
	// refreshes the FIFO, since done_ may now be empty.
	for (auto *queue : { &device->pending_, &device->done_ }) {
		for (auto it = queue->begin(); it != queue->end();) {
			if (it->client == client) {
				releaseUrb(*it);
				it = queue->erase(it);
			} else {
				++it;
			}
		}
	}
	device->signalLocked();
}

bool EmulatedUsbDevice::handleIoctl(UMockdevIoctlClient *client)
{
	const unsigned long request = umockdev_ioctl_client_get_request(client);
	UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);

	std::unique_lock<std::mutex> lock(mutex_);
	// After an unplug, only reap and discard still work, so the host can collect URBs that
	// finished with -ENODEV.
	if (unplugged_ && request != USBDEVFS_REAPURBNDELAY && request != USBDEVFS_DISCARDURB) {
		umockdev_ioctl_client_complete(client, -1, ENODEV);
		return true;
	}

	switch (request) {
	case USBDEVFS_GET_CAPABILITIES: {
		UMockdevIoctlData *caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(uint32_t), nullptr);
		if (!caps) {
			umockdev_ioctl_client_complete(client, -1, EFAULT);
			return true;
		}
		// Reports bulk scatter-gather, no packet size limit and zero-length packet support.
		const uint32_t value = USBDEVFS_CAP_BULK_SCATTER_GATHER |
				       USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_ZERO_PACKET;
		std::memcpy(caps->data, &value, sizeof(value));
		umockdev_ioctl_client_complete(client, 0, 0);
		return true;
	}
	case USBDEVFS_CLAIMINTERFACE:
	case USBDEVFS_RELEASEINTERFACE: {
		UMockdevIoctlData *number =
			umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned int), nullptr);
		unsigned int value = 0;
		if (number)
			std::memcpy(&value, number->data, sizeof(value));
		if (!number || !knownInterface(value)) {
			umockdev_ioctl_client_complete(client, -1, ENOENT);
			return true;
		}
		// Claiming fails with EBUSY while a kernel driver is bound, but releasing never does.
		// claims_ counts only successful claims.
		if (request == USBDEVFS_CLAIMINTERFACE && driverBound_.count(value)) {
			umockdev_ioctl_client_complete(client, -1, EBUSY);
			return true;
		}
		if (request == USBDEVFS_CLAIMINTERFACE)
			claims_++;
		umockdev_ioctl_client_complete(client, 0, 0);
		return true;
	}
	case USBDEVFS_CLEAR_HALT: {
		UMockdevIoctlData *ep = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned int), nullptr);
		unsigned int value = 0;
		if (ep)
			std::memcpy(&value, ep->data, sizeof(value));
		if (!ep || !knownEndpoint(static_cast<uint8_t>(value))) {
			umockdev_ioctl_client_complete(client, -1, ENOENT);
			return true;
		}
		// handler_ cannot be null here, because without a handler no ioctl handler is attached.
		handler_->onClearHalt(static_cast<uint8_t>(value));
		umockdev_ioctl_client_complete(client, 0, 0);
		return true;
	}
	// Reset succeeds and changes no state.
	case USBDEVFS_RESET:
		umockdev_ioctl_client_complete(client, 0, 0);
		return true;
	case USBDEVFS_GETDRIVER:
		getDriver(client);
		return true;
	case USBDEVFS_IOCTL:
		driverIoctl(client);
		return true;
	case USBDEVFS_SUBMITURB:
		submit(client);
		return true;
	case USBDEVFS_REAPURBNDELAY:
		reap(client);
		return true;
	case USBDEVFS_DISCARDURB:
		discard(client);
		return true;
	default:
		umockdev_ioctl_client_complete(client, -1, ENOTTY);
		return true;
	}
}

void EmulatedUsbDevice::submit(UMockdevIoctlClient *client)
{
	UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
	UMockdevIoctlData *urbData =
		umockdev_ioctl_data_resolve(arg, 0, sizeof(struct usbdevfs_urb), nullptr);
	if (!urbData) {
		umockdev_ioctl_client_complete(client, -1, EFAULT);
		return;
	}
	const struct usbdevfs_urb *u = reinterpret_cast<const struct usbdevfs_urb *>(urbData->data);
	// A control transfer needs endpoint 0 in either direction and at least the 8-byte setup
	// packet. A shorter control URB falls through and is rejected with EINVAL as not bulk.
	if (u->type == USBDEVFS_URB_TYPE_CONTROL && u->buffer_length >= 8 &&
	    (u->endpoint & 0x7F) == 0) {
		Urb urb;
		urb.client = client;
		urb.clientAddress = urbData->client_addr;
		urb.type = u->type;
		urb.endpoint = u->endpoint;
		urb.length = static_cast<size_t>(u->buffer_length);
		submitControl(client, urbData, std::move(urb));
		return;
	}
	if (u->buffer_length < 0 || (u->type != USBDEVFS_URB_TYPE_BULK &&
				      u->type != USBDEVFS_URB_TYPE_INTERRUPT)) {
		umockdev_ioctl_client_complete(client, -1, EINVAL);
		return;
	}
	if (!knownEndpoint(u->endpoint)) {
		umockdev_ioctl_client_complete(client, -1, ENOENT);
		return;
	}
	/* usbfs claims the endpoint's interface for the host on its first
	 * transfer; that fails while a kernel driver holds the interface. */
	for (const UsbInterfaceDesc &intf : spec_.interfaces) {
		for (const UsbEndpointDesc &ep : intf.endpoints) {
			if (ep.address == u->endpoint && driverBound_.count(intf.number)) {
				umockdev_ioctl_client_complete(client, -1, EBUSY);
				return;
			}
		}
	}
	Urb urb;
	urb.client = client;
	urb.clientAddress = urbData->client_addr;
	urb.type = u->type;
	urb.endpoint = u->endpoint;
	urb.length = static_cast<size_t>(u->buffer_length);
	// OUT data is copied at submit time. An IN URB carries no data until the handler supplies it.
	if (!(urb.endpoint & 0x80) && urb.length > 0) {
		UMockdevIoctlData *buffer = umockdev_ioctl_data_resolve(
			urbData, offsetof(struct usbdevfs_urb, buffer), urb.length, nullptr);
		if (!buffer) {
			umockdev_ioctl_client_complete(client, -1, EFAULT);
			return;
		}
		urb.data.assign(buffer->data, buffer->data + urb.length);
	}
	// The queued URB keeps its client alive until it is reaped, discarded, or its client vanishes.
	g_object_ref(urb.client);
	pending_.push_back(std::move(urb));
	submitted_++;
	// The submit completes before servicing, so the handler may finish this URB right away. It is
	// then collected by a later reap.
	umockdev_ioctl_client_complete(client, 0, 0);
	serviceLocked();
}

void EmulatedUsbDevice::reap(UMockdevIoctlClient *client)
{
	// Each call hands back only the oldest finished URB of this client.
	for (auto it = done_.begin(); it != done_.end(); ++it) {
		if (it->client != client)
			continue;
		/* Point the client's result slot at its urb, then fetch that urb
		 * afresh and fill in the outcome; complete() writes it back. */
		UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
		UMockdevIoctlData *slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void *), nullptr);
		// The slot must hold a whole unsigned long, because the stored client address is copied
		// into it.
		if (!slot || slot->data_len < static_cast<int>(sizeof(unsigned long))) {
			umockdev_ioctl_client_complete(client, -1, EFAULT);
			return;
		}
		std::memcpy(slot->data, &it->clientAddress, sizeof(unsigned long));
		UMockdevIoctlData *urbData =
			umockdev_ioctl_data_resolve(slot, 0, sizeof(struct usbdevfs_urb), nullptr);
		if (!urbData) {
			umockdev_ioctl_client_complete(client, -1, EFAULT);
			return;
		}
		struct usbdevfs_urb *u = reinterpret_cast<struct usbdevfs_urb *>(urbData->data);
		u->status = it->status;
		u->actual_length = 0;
		if (it->status == 0 && it->control) {
			/* The data stage follows the 8-byte setup packet. */
			const size_t room = it->length - 8;
			if (it->controlIn) {
				const size_t actual = std::min(it->data.size(), room);
				if (actual > 0) {
					UMockdevIoctlData *buffer = umockdev_ioctl_data_resolve(
						urbData, offsetof(struct usbdevfs_urb, buffer),
						8 + actual, nullptr);
					if (!buffer) {
						umockdev_ioctl_client_complete(client, -1, EFAULT);
						return;
					}
					std::memcpy(buffer->data + 8, it->data.data(), actual);
				}
				u->actual_length = static_cast<int>(actual);
			} else {
				u->actual_length = static_cast<int>(room);
			}
		} else if (it->status == 0) {
			if (it->endpoint & 0x80) {
				// IN data is limited to the URB length. OUT reports the count the handler
				// accepted.
				const size_t actual = std::min(it->data.size(), it->length);
				if (actual > 0) {
					UMockdevIoctlData *buffer = umockdev_ioctl_data_resolve(
						urbData, offsetof(struct usbdevfs_urb, buffer), actual,
						nullptr);
					if (!buffer) {
						umockdev_ioctl_client_complete(client, -1, EFAULT);
						return;
					}
					std::memcpy(buffer->data, it->data.data(), actual);
				}
				u->actual_length = static_cast<int>(actual);
			} else {
				u->actual_length = static_cast<int>(it->accepted);
			}
		}
		// The reference is released only after complete(), so the client object stays valid while
		// it is answered.
		Urb urb = std::move(*it);
		done_.erase(it);
		umockdev_ioctl_client_complete(client, 0, 0);
		releaseUrb(urb);
		signalLocked();
		return;
	}
	// Nothing is reapable for this client. The answer is EAGAIN, or ENODEV once the device is
	// unplugged.
	umockdev_ioctl_client_complete(client, -1, unplugged_ ? ENODEV : EAGAIN);
	signalLocked();
}

void EmulatedUsbDevice::discard(UMockdevIoctlClient *client)
{
	/* The argument is the client's urb address itself. */
	UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
	unsigned long address = 0;
	if (arg->data_len >= static_cast<int>(sizeof(address)))
		std::memcpy(&address, arg->data, sizeof(address));
	// Only pending URBs can be discarded, and a finished one answers EINVAL. A discarded URB moves
	// to done_ with status -ENOENT and must still be reaped.
	for (auto it = pending_.begin(); it != pending_.end(); ++it) {
		if (it->client == client && it->clientAddress == address) {
			Urb urb = std::move(*it);
			pending_.erase(it);
			discarded_++;
			finishLocked(std::move(urb), -ENOENT);
			umockdev_ioctl_client_complete(client, 0, 0);
					return;
		}
	}
	umockdev_ioctl_client_complete(client, -1, EINVAL);
}

void EmulatedUsbDevice::submitControl(UMockdevIoctlClient *client, UMockdevIoctlData *urbData,
				      Urb urb)
{
	UMockdevIoctlData *buffer = umockdev_ioctl_data_resolve(
		urbData, offsetof(struct usbdevfs_urb, buffer), urb.length, nullptr);
	if (!buffer) {
		umockdev_ioctl_client_complete(client, -1, EFAULT);
		return;
	}
	const uint8_t *setup = buffer->data;
	urb.control = true;
	// The direction comes from bit 7 of bmRequestType, the first setup byte.
	urb.controlIn = (setup[0] & 0x80) != 0;
	std::vector<uint8_t> reply;
	// OUT control data is whatever follows the 8 setup bytes.
	const int status = answerControl(setup, urb.controlIn ? nullptr : setup + 8,
					 urb.controlIn ? 0 : urb.length - 8, reply);
	if (urb.controlIn) {
		// wLength is little endian and caps an IN reply. For example, a 255-byte answer to a
		// request with wLength 9 returns only 9 bytes.
		const size_t wanted = static_cast<size_t>(setup[6] | (setup[7] << 8));
		if (reply.size() > wanted)
			reply.resize(wanted);
		urb.data = std::move(reply);
	}
	g_object_ref(urb.client);
	// Control URBs never wait in pending_: they go straight to done_.
	controls_++;
	umockdev_ioctl_client_complete(client, 0, 0);
	finishLocked(std::move(urb), status);
}

int EmulatedUsbDevice::answerControl(const uint8_t *setup, const uint8_t *data, size_t length,
				     std::vector<uint8_t> &reply)
{
	const uint8_t requestType = setup[0];
	const uint8_t request = setup[1];
	const uint8_t descriptorType = setup[3];
	const uint8_t index = setup[2];
	/* GET_DESCRIPTOR(STRING), standard, to the device. */
	if (requestType == 0x80 && request == 6 && descriptorType == 3) {
		if (index == 0) {
			reply = { 4, 3, 0x09, 0x04 }; /* US English only */
			return 0;
		}
		// String indices 1 and up select from spec_.strings. Any index beyond its size stalls with
		// -EPIPE.
		if (index > spec_.strings.size())
			return -EPIPE;
		const std::string &text = spec_.strings[index - 1];
		// At most 126 characters fit, so the length byte 2 + 2 × chars stays at or below 254. Each
		// byte becomes a UTF-16LE unit with a zero high byte. For example, "AB" gives 06 03 41 00
		// 42 00.
		const size_t chars = std::min<size_t>(text.size(), 126);
		reply = { static_cast<uint8_t>(2 + 2 * chars), 3 };
		for (size_t i = 0; i < chars; ++i) {
			reply.push_back(static_cast<uint8_t>(text[i]));
			reply.push_back(0);
		}
		return 0;
	}
	return handler_->onControl(setup, data, length, reply);
}

bool EmulatedUsbDevice::hasKernelDriver(unsigned number) const
{
	for (const UsbInterfaceDesc &intf : spec_.interfaces)
		if (intf.number == number && intf.kernelDriver)
			return true;
	return false;
}

void EmulatedUsbDevice::getDriver(UMockdevIoctlClient *client)
{
	UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
	UMockdevIoctlData *data =
		umockdev_ioctl_data_resolve(arg, 0, sizeof(struct usbdevfs_getdriver), nullptr);
	if (!data) {
		umockdev_ioctl_client_complete(client, -1, EFAULT);
		return;
	}
	struct usbdevfs_getdriver *query = reinterpret_cast<struct usbdevfs_getdriver *>(data->data);
	/* Only interfaces specified with a kernel driver ever have one. */
	if (!driverBound_.count(query->interface)) {
		umockdev_ioctl_client_complete(client, -1, ENODATA);
		return;
	}
	std::snprintf(query->driver, sizeof(query->driver), "%s", "simdriver");
	umockdev_ioctl_client_complete(client, 0, 0);
}

void EmulatedUsbDevice::driverIoctl(UMockdevIoctlClient *client)
{
	UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
	UMockdevIoctlData *data =
		umockdev_ioctl_data_resolve(arg, 0, sizeof(struct usbdevfs_ioctl), nullptr);
	if (!data) {
		umockdev_ioctl_client_complete(client, -1, EFAULT);
		return;
	}
	const struct usbdevfs_ioctl *command =
		reinterpret_cast<const struct usbdevfs_ioctl *>(data->data);
	// Only interfaces specified with a kernel driver take driver ioctls, even after they have been
	// detached.
	if (command->ifno < 0 || !hasKernelDriver(static_cast<unsigned>(command->ifno))) {
		/* No kernel driver is bound to such an interface. */
		umockdev_ioctl_client_complete(client, -1, ENODATA);
		return;
	}
	const unsigned number = static_cast<unsigned>(command->ifno);
	const unsigned code = static_cast<unsigned>(command->ioctl_code);
	if (code == USBDEVFS_DISCONNECT) {
		// Pinned drivers refuse to detach with EPERM. An interface already detached gets ENODATA
		// below.
		if (driversPinned_ && driverBound_.count(number)) {
			umockdev_ioctl_client_complete(client, -1, EPERM);
			return;
		}
		if (!driverBound_.erase(number)) {
			umockdev_ioctl_client_complete(client, -1, ENODATA);
			return;
		}
		detaches_++;
	} else if (code == USBDEVFS_CONNECT) {
		// Reattaching an interface that is already bound answers EBUSY.
		if (!driverBound_.insert(number).second) {
			umockdev_ioctl_client_complete(client, -1, EBUSY);
			return;
		}
		attaches_++;
		/* The kernel answers how many drivers it bound: libusb takes 0 as
		 * "no driver found". */
		umockdev_ioctl_client_complete(client, 1, 0);
		return;
	} else {
		umockdev_ioctl_client_complete(client, -1, ENOTTY);
		return;
	}
	umockdev_ioctl_client_complete(client, 0, 0);
}

bool EmulatedUsbDevice::knownEndpoint(uint8_t endpoint) const
{
	for (const UsbInterfaceDesc &intf : spec_.interfaces)
		for (const UsbEndpointDesc &ep : intf.endpoints)
			if (ep.address == endpoint)
				return true;
	return false;
}

bool EmulatedUsbDevice::knownInterface(unsigned number) const
{
	for (const UsbInterfaceDesc &intf : spec_.interfaces)
		if (intf.number == number)
			return true;
	return false;
}

// The scan restarts after each completed URB, because erase invalidates the iterator. It stops
// after a full pass completes nothing.
void EmulatedUsbDevice::serviceLocked()
{
	bool progress = true;
	while (progress) {
		progress = false;
		for (auto it = pending_.begin(); it != pending_.end(); ++it) {
			int status;
			if (it->endpoint & 0x80) {
				std::vector<uint8_t> reply;
				// The handler fills reply, or answers kPending to keep the URB queued.
				status = handler_->onIn(it->endpoint, it->length, reply);
				if (status == 0) {
					if (reply.size() > it->length)
						reply.resize(it->length);
					it->data = std::move(reply);
				}
			} else {
				// accepted starts at the full size. The handler may lower it, and it is capped at
				// the URB length.
				size_t accepted = it->data.size();
				status = handler_->onOutPartial(it->endpoint, it->data.data(),
								it->data.size(), accepted);
				it->accepted = std::min(accepted, it->length);
			}
			// A deferred URB stays queued for the next submit or wake.
			if (status == UsbDeviceHandler::kPending)
				continue;
			Urb urb = std::move(*it);
			pending_.erase(it);
			finishLocked(std::move(urb), status);
			progress = true;
			break;
		}
	}
}

void EmulatedUsbDevice::finishLocked(Urb urb, int status)
{
	urb.status = status;
	done_.push_back(std::move(urb));
	signalLocked();
}

// Keeps the FIFO full while done_ is empty, so a poll for writability blocks, and empty once
// something is reapable. Whole-chunk writes fill most of the pipe, and single bytes fill the rest.
void EmulatedUsbDevice::signalLocked()
{
	if (fifo_ < 0)
		return;
	char chunk[512];
	if (done_.empty()) {
		std::memset(chunk, 0, sizeof(chunk));
		while (::write(fifo_, chunk, sizeof(chunk)) > 0) {
		}
		while (::write(fifo_, chunk, 1) > 0) {
		}
	} else {
		while (::read(fifo_, chunk, sizeof(chunk)) > 0) {
		}
	}
}

void EmulatedUsbDevice::releaseUrb(Urb &urb)
{
	if (urb.client)
		g_object_unref(urb.client);
	urb.client = nullptr;
}

// Retries deferred URBs, for use after the handler's state changes. It does nothing after an
// unplug or without a handler.
void EmulatedUsbDevice::wake()
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (handler_ && !unplugged_)
		serviceLocked();
}

void EmulatedUsbDevice::unplug()
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		// Each pending URB finishes with -ENODEV so clients can still reap it. finishLocked drains
		// the FIFO.
		unplugged_ = true;
		while (!pending_.empty()) {
			Urb urb = std::move(pending_.front());
			pending_.pop_front();
			finishLocked(std::move(urb), -ENODEV);
		}
		}
	// Removal runs outside the lock. Unlinking the FIFO leaves open descriptors usable.
	umockdev_testbed_remove_device(testbed_, sysPath_.c_str());
	if (!fifoPath_.empty())
		::unlink(fifoPath_.c_str());
}

unsigned EmulatedUsbDevice::opens() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return opens_;
}

unsigned EmulatedUsbDevice::openClients() const
{
	/* umockdev does not report closes reliably, but the host runs in this
	 * process: count the descriptors on our node, less our own. */
	if (fifoPath_.empty())
		return 0;
	unsigned count = 0;
	DIR *dir = ::opendir("/proc/self/fd");
	if (!dir)
		return 0;
	while (struct dirent *entry = ::readdir(dir)) {
		char link[300];
		std::snprintf(link, sizeof(link), "/proc/self/fd/%s", entry->d_name);
		char target[4096];
		ssize_t n = ::readlink(link, target, sizeof(target) - 1);
		if (n <= 0)
			continue;
		target[n] = 0;
		std::string text(target);
		// An unlinked FIFO shows the " (deleted)" suffix, so clients still open after an unplug
		// are counted.
		if (text == fifoPath_ || text == fifoPath_ + " (deleted)")
			count++;
	}
	::closedir(dir);
	// Subtracts the device's own fifo_ descriptor. For example, three matches mean two host
	// clients.
	return count > 0 ? count - 1 : 0;
}

unsigned EmulatedUsbDevice::submitted() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return submitted_;
}

unsigned EmulatedUsbDevice::discarded() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return discarded_;
}

unsigned EmulatedUsbDevice::claims() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return claims_;
}

unsigned EmulatedUsbDevice::controls() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return controls_;
}

unsigned EmulatedUsbDevice::detaches() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return detaches_;
}

unsigned EmulatedUsbDevice::attaches() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return attaches_;
}

bool EmulatedUsbDevice::kernelDriverBound(unsigned interfaceNumber) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return driverBound_.count(interfaceNumber) != 0;
}

// While pinned, USBDEVFS_DISCONNECT on a bound interface fails with EPERM.
void EmulatedUsbDevice::pinKernelDrivers(bool pinned)
{
	std::lock_guard<std::mutex> lock(mutex_);
	driversPinned_ = pinned;
}

} /* namespace sim */
} /* namespace cosapi */
