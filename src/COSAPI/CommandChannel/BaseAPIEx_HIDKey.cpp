/*
 * Carries one command over fixed-size HID reports. sendCommand holds the device's named lock while
 * it frames the request with CmdProtocal_HIDKey inside one exchange buffer, writes it with
 * write_report, joins the reply with read_report into a leased receive buffer and unwraps it. The
 * first error at any step ends the command. write_report and read_report take all their layout
 * from the ProtocalParam_HIDKey record: headers, report size, command byte, matching, error byte
 * and extra read. That lets the e-wallet adapter call them directly with its own translated
 * record. readOne underlies every reply read, and the lock handle lives from initCommunicateMutex
 * until the destructor or the next initCommunicateMutex.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "COSAPI/COSCommon.h"
#include "COSAPI/CommandChannel/CmdProtocal_HIDKey.h"
#include "COSAPI/CommandChannel/CmdSet.h"
#include "COSAPI/CommandChannel/HIDKeyWire.h"
#include "COSAPI/CommandChannel/ProtocalParam_HIDKey.h"
#include "COSAPI/DeviceIo/CommUtility/ByteReader.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/CommUtility/NamedLockGuard.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using namespace cosapi::hidwire;
using Bytes = std::vector<unsigned char>;

using cosapi::NamedLockGuard;

namespace {

// Only read_report sizes the first report with this width. write_report always reserves one byte,
// whether or not a command byte is present.
size_t commandWidth(const ProtocalParam_HIDKey &param)
{
	return param.hasCommandByte ? 1 : 0;
}

/* The per-call context of one phase. */
COSRet phaseContext(const _cosDeviceContext *context, const ProtocalParam_HIDKey &param,
		    uint32_t mode, _deviceContext &ctx)
{
	COSRet ret = BaseAPIEx::init_devctx(context, &ctx);
	if (ret != COS_OK)
		return ret;
	ctx.mode = mode;
	// A time-out in the caller's context wins. The record's default fills in only when the context
	// has none and the default is nonzero.
	if (!ctx.hasTimeout && param.defaultTimeout) {
		ctx.hasTimeout = 1;
		ctx.timeout = param.defaultTimeout;
	}
	return COS_OK;
}

// False for data shorter than the header, so a short report can never match by being compared past
// its end.
bool startsWith(const Bytes &header, const unsigned char *data, size_t length)
{
	return length >= header.size() && std::equal(header.begin(), header.end(), data);
}

} /* namespace */

BaseAPIEx_HIDKey::BaseAPIEx_HIDKey() : receive_(kExchangeBufferSize)
{
	protocal_ = std::make_unique<CmdProtocal_HIDKey>();
	channelCrypt_.allocateBuffers();
}

BaseAPIEx_HIDKey::BaseAPIEx_HIDKey(uint8_t extraRead) : BaseAPIEx_HIDKey()
{
	overrideExtraRead_ = true;
	extraReadOverride_ = extraRead;
}

BaseAPIEx_HIDKey::~BaseAPIEx_HIDKey()
{
	destroyLock();
}

void BaseAPIEx_HIDKey::destroyLock()
{
	if (lock_) {
		CommUtil_Mutex_Destroy(lock_);
		lock_ = nullptr;
	}
}

std::string BaseAPIEx_HIDKey::lockNameFor(const unsigned char *deviceName, size_t length)
{
	std::string name;
	if (deviceName) {
		// At most kMaxDeviceNameLength bytes are read, and reading stops at the first NUL, so an
		// unterminated name is bounded by length and by that limit.
		const size_t cut = std::min(length, kMaxDeviceNameLength);
		const auto *end = static_cast<const unsigned char *>(std::memchr(deviceName, 0, cut));
		name.assign(reinterpret_cast<const char *>(deviceName),
			    end ? static_cast<size_t>(end - deviceName) : cut);
	}
	// For "x&y&z" the tail is "&z", keeping the second '&'. For "x&y" or a name without '&' the
	// tail is the whole name, and an empty name leaves the prefix alone.
	std::string tail = name;
	const size_t first = name.find('&');
	if (first != std::string::npos) {
		const size_t second = name.find('&', first + 1);
		if (second != std::string::npos)
			tail = name.substr(second);
	}
	std::string lockName = std::string(kLockPrefix) + tail;
	// The prefix is kept and the tail is cut. Two names that only differ beyond the limit
	// therefore map to one lock.
	if (lockName.size() > kMaxLockNameLength)
		lockName.resize(kMaxLockNameLength);
	return lockName;
}

COSRet BaseAPIEx_HIDKey::initCommunicateMutex(const unsigned char *deviceName, size_t length)
{
	if (!deviceName)
		return COS_ARGUMENTBAD;
	/* A second call moves the adapter to the new path's lock. */
	destroyLock();
	void *handle = nullptr;
	CommUtilRet ret = CommUtil_Mutex_Init(lockNameFor(deviceName, length).c_str(), &handle);
	if (ret != COMMUTIL_OK)
		return COSCommon_CommUtilRetConvert(ret);
	// lock_ is set only on success. After a failed call it stays null, as destroyLock left it.
	lock_ = handle;
	return COS_OK;
}

COSRet BaseAPIEx_HIDKey::sendOutput(DevHandle *, const _cosDeviceContext *, const CmdCryptParam *,
				    const CmdControlParam *, ProtocalParam_HIDKey *, const CmdSet *)
{
	return COS_NOT_SUPPORTED;
}

COSRet BaseAPIEx_HIDKey::sendInput(DevHandle *, const _cosDeviceContext *, const CmdCryptParam *,
				   const CmdControlParam *, ProtocalParam_HIDKey *, CmdSet *)
{
	return COS_NOT_SUPPORTED;
}

COSRet BaseAPIEx_HIDKey::sendCommand(DevHandle *device, const _cosDeviceContext *context,
				     const CmdCryptParam *key, const CmdControlParam *,
				     ProtocalParam_HIDKey *param, const CmdSet *request,
				     CmdSet *reply)
{
	if (!protocal_)
		return COS_ARGUMENTBAD;
	// Applied only when a record is given. A null record is refused later, by write_report at the
	// latest.
	if (param && overrideExtraRead_)
		param->extraRead = extraReadOverride_;

	NamedLockGuard guard(lock_);
	/* Going on unlocked could mix this exchange's reports with another's. */
	if (guard.result() != COMMUTIL_OK)
		return COSCommon_CommUtilRetConvert(guard.result());

	cosapi::crypto::SecretBytes wrapped;
	/* A request is framed within one exchange buffer. */
	COSRet ret = protocal_->wrapBounded(key, param, request, kExchangeBufferSize, wrapped);
	if (ret != COS_OK)
		return ret;
	/* An empty request still goes out as a first report announcing 0. */
	static const unsigned char kNothing = 0;
	ret = write_report(device, context, param, wrapped.empty() ? &kNothing : wrapped.data(),
			   wrapped.size());
	if (ret != COS_OK)
		return ret;

	// The lease's size is the capacity read_report may fill, and the lease is held until unwrapCmd
	// has read the joined reply.
	const ReceiveBuffer::Lease joined = receive_.lease();
	if (!joined.data())
		return COS_HOST_MEMORY;
	size_t length = joined.size();
	ret = read_report(device, context, param, joined.data(), &length);
	if (ret != COS_OK)
		return ret;
	return protocal_->unwrapCmd(key, param, joined.data(), length, reply);
}

COSRet BaseAPIEx_HIDKey::write_report(DevHandle *device, const _cosDeviceContext *context,
				      const ProtocalParam_HIDKey *param,
				      const unsigned char *data, size_t length)
{
	/* An empty payload is one first report announcing 0 (the FIDO keys'
	 * commands without data). */
	if (!param || param->sendHeader.empty() || !data)
		return COS_ARGUMENTBAD;
	const size_t h = param->sendHeader.size();
	const size_t reportSize = param->reportSize;
	/* Both kinds of report must have room for data. */
	if (reportSize <= h + kLengthWidth + 1)
		return COS_ARGUMENTBAD;
	// The 16-bit length field cannot announce more than kMaxTotalLength, and the cast to uint16_t
	// below relies on this check.
	if (length > kMaxTotalLength)
		return COS_DATA_LEN_ERROR;
	_deviceContext ctx;
	COSRet ret = phaseContext(context, *param, kModeWrite, ctx);
	if (ret != COS_OK)
		return ret;

	/* Reports carry the request as it is: wiped when they go. */
	cosapi::crypto::SecretBytes report(reportSize);
	auto send = [&]() -> COSRet {
		DeviceIoRet io = DeviceIo_SendCmd_Ex(device, &ctx, report.data(), report.size(),
						     nullptr, nullptr);
		return io == DEVIO_OK ? COS_OK : COSCommon_DeviceIoRetConvert(io);
	};

	/* The first report keeps one byte free whether or not it has a
	 * command byte: the devices expect exactly this split. */
	size_t offset = std::min(length, reportSize - h - kLengthWidth - 1);
	{
		// Zeroed before each report, so unused tail bytes never carry data from an earlier report.
		std::fill(report.begin(), report.end(), 0);
		cosapi::ByteWriter w(report.data(), report.size());
		bool ok = w.bytes(param->sendHeader.data(), h) &&
			  (!param->hasCommandByte || w.u8(param->commandByte)) &&
			  w.be16(static_cast<uint16_t>(length)) && w.bytes(data, offset);
		if (!ok)
			return COS_ARGUMENTBAD;
		if ((ret = send()) != COS_OK)
			return ret;
	}
	// Example, with reportSize 64, a 1-byte header, kLengthWidth 2 and kSequenceWidth 1: a
	// 100-byte payload puts 60 bytes in the first report. The remaining 40 bytes go in one
	// following report with sequence 0.
	uint8_t sequence = 0;
	const size_t following = reportSize - h - kSequenceWidth;
	// A payload that fits the first report sends no following reports, and an empty one sends just
	// the first.
	while (offset < length) {
		const size_t n = std::min(length - offset, following);
		std::fill(report.begin(), report.end(), 0);
		cosapi::ByteWriter w(report.data(), report.size());
		if (!w.bytes(param->sendHeader.data(), h) || !w.u8(sequence++) ||
		    !w.bytes(data + offset, n))
			return COS_ARGUMENTBAD;
		offset += n;
		if ((ret = send()) != COS_OK)
			return ret;
	}
	return COS_OK;
}

COSRet BaseAPIEx_HIDKey::readOne(DevHandle *device, _deviceContext &ctx, unsigned char *report,
				 size_t reportSize, size_t &received)
{
	// Makes at most kMaxDroppedReports + 1 reads. received is reset to the buffer size before each
	// read, because DeviceIo writes the count back into it.
	for (size_t dropped = 0; dropped <= kMaxDroppedReports; ++dropped) {
		received = reportSize;
		DeviceIoRet io = DeviceIo_SendCmd_Ex(device, &ctx, nullptr, 0, report, &received);
		if (io != DEVIO_OK)
			return COSCommon_DeviceIoRetConvert(io);
		// A count above the buffer size is treated as corrupt rather than trusted.
		if (received > reportSize)
			return COS_RECEIVE_DATA_INVALID;
		// Only an empty read is dropped. A read that fails ends the call at once.
		if (received)
			return COS_OK;
	}
	return COS_RECEIVE_DATA_INVALID;
}

COSRet BaseAPIEx_HIDKey::read_report(DevHandle *device, const _cosDeviceContext *context,
				     const ProtocalParam_HIDKey *param, unsigned char *buffer,
				     size_t *length)
{
	if (!param || param->sendHeader.empty() || param->recvHeader.empty() || !length)
		return COS_ARGUMENTBAD;
	const size_t h = param->recvHeader.size();
	const size_t c = commandWidth(*param);
	const size_t reportSize = param->reportSize;
	// Both kinds of reply report must leave room for at least one data byte.
	if (reportSize <= h + kLengthWidth + c || reportSize <= h + kSequenceWidth)
		return COS_ARGUMENTBAD;
	_deviceContext ctx;
	COSRet ret = phaseContext(context, *param, kModeRead, ctx);
	if (ret != COS_OK)
		return ret;

	Bytes report(reportSize);
	size_t received = 0;
	/* The first report of this reply: another command byte is another
	 * exchange's, and is passed over. */
	for (size_t dropped = 0;; ++dropped) {
		if (dropped > kMaxDroppedReports)
			return COS_RECEIVE_DATA_INVALID;
		if ((ret = readOne(device, ctx, report.data(), reportSize, received)) != COS_OK)
			return ret;
		// The error byte is checked before matching. A refusal is therefore reported even when
		// matching is off.
		if (param->hasErrorCommandByte && param->commandBytePosition < received &&
		    report[param->commandBytePosition] == param->errorCommandByte)
			return COS_COMMAND_INVALID;
		if (!param->hasCommandByte || !param->matchCommandByte)
			break;
		if (param->commandBytePosition < received &&
		    report[param->commandBytePosition] == param->commandByte)
			break;
	}
	// Foreign reports were dropped by command byte, not by header. The accepted first report's
	// header is checked only here.
	if (!startsWith(param->recvHeader, report.data(), received))
		return COS_NOT_SUPPORTED;

	cosapi::ByteReader first(report.data(), received);
	uint16_t total = 0;
	// total is the big-endian length that follows the header and the command byte, when there is
	// one.
	if (!first.skip(h + c) || !first.be16(total))
		return COS_RECEIVE_DATA_INVALID;
	// A null buffer is allowed only for an empty reply.
	if (total && !buffer)
		return COS_ARGUMENTBAD;
	// Checked before anything is copied. For a total of 300 and *length of 256, nothing is copied
	// and *length keeps 256.
	if (total > *length)
		return COS_BUFFER_TOO_SMALL;

	// With reportSize 64, a 1-byte header, kLengthWidth 2 and a command byte, the first report
	// yields at most 60 bytes. Each later report yields 62 with kSequenceWidth 1.
	size_t copied = std::min<size_t>(total, reportSize - h - kLengthWidth - c);
	// Fails when the report is shorter than its share, which is reported as RECEIVE_DATA_INVALID.
	if (!first.bytes(buffer, copied))
		return COS_RECEIVE_DATA_INVALID;
	while (copied < total) {
		if ((ret = readOne(device, ctx, report.data(), reportSize, received)) != COS_OK)
			return ret;
		// Every following report must start with the reply header. Its command byte is not looked
		// at.
		if (!startsWith(param->recvHeader, report.data(), received))
			return COS_NOT_SUPPORTED;
		cosapi::ByteReader next(report.data(), received);
		const size_t n = std::min(total - copied, reportSize - h - kSequenceWidth);
		/* The sequence byte is not checked: the devices number freely. */
		if (!next.skip(h + kSequenceWidth) || !next.bytes(buffer + copied, n))
			return COS_RECEIVE_DATA_INVALID;
		copied += n;
	}

	// The extra report is read into the scratch report buffer and thrown away, and its size is not
	// checked.
	if (param->extraRead) {
		received = reportSize;
		DeviceIoRet io = DeviceIo_SendCmd_Ex(device, &ctx, nullptr, 0, report.data(),
						     &received);
		if (io != DEVIO_OK)
			return COSCommon_DeviceIoRetConvert(io);
	}
	*length = total;
	return COS_OK;
}
