/*
 * Every operation first passes usable(), then sends key APDUs through link_ on the transport.
 * Enrolment has two phases. startEnroll gives m_enrolment the start command as a callback so it
 * can take its starting point around it. enrollState polls the key's state byte and, only when
 * that maps to OK, asks m_enrolment for the finger that is new.
 */
#include "COSAPI/FingerprintAPI/Key/FEKeyFPAPI.h"

#include <new>

#include "COSAPI/CommandChannel/RecvParser_SKF.h"

FEKeyFPAPI::FEKeyFPAPI(BaseAPIEx_HIDKey *transport)
	: link_(transport, HIDKeyApduLink::Record::Key), m_baseAPI(transport),
	  m_usableMarker(new (std::nothrow) unsigned char(0))
{
}

FEKeyFPAPI::~FEKeyFPAPI() = default;

COSRet FEKeyFPAPI::calibrateFP(void *, void *)
{
	return COS_NOT_SUPPORTED;
}

COSRet FEKeyFPAPI::usable() const
{
	if (!m_baseAPI)
		return COS_BASEAPI_INVALID;
	if (!m_usableMarker || !m_enrolment.valid())
		return COS_RECVPARSER_INVALID;
	return COS_OK;
}

COSRet FEKeyFPAPI::command(void *handle, void *context, const KeyApdu &apdu)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	return link_.transact(handle, ctxOf(context), apdu, nullptr);
}

COSRet FEKeyFPAPI::startEnroll(void *handle, void *context, const KeyApdu &start)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	// The lambda captures handle, context and start by reference; it must not be kept past this
	// call.
	return m_enrolment.start(*this, handle, context, [&] {
		return link_.transact(handle, ctxOf(context), start, nullptr);
	});
}

COSRet FEKeyFPAPI::enrollState(void *handle, void *context, const KeyApdu &state,
			       _COSAPI_FPRecord *record)
{
	COSRet ret = usable();
	if (ret != COS_OK)
		return ret;
	// Any state that does not map to OK, whether still running or failed, is returned here, so
	// newFinger runs only once the key reports done.
	ret = pollState(handle, ctxOf(context), state);
	if (ret != COS_OK)
		return ret;
	return m_enrolment.newFinger(*this, handle, context, record);
}

COSRet FEKeyFPAPI::pollState(void *handle, const _cosDeviceContext *ctx, const KeyApdu &state)
{
	Bytes reply;
	COSRet ret = link_.transact(handle, ctx, state, &reply);
	if (ret != COS_OK)
		return ret;
	return mapState(reply);
}

COSRet FEKeyFPAPI::mapState(const Bytes &reply)
{
	if (reply.empty())
		return COS_RECEIVE_DATA_INVALID;
	// Only the first byte is the state; any further reply bytes are ignored.
	return RecvParser_SKF::fpState2COSRet(reply[0]);
}
