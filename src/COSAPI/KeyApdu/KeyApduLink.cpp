/*
 * Runs the key APDU exchanges shared by all transports. transact composes the request in a fresh
 * encoder, prepares a reply set, lets the subclass send it and maps the status word. writeOnly and
 * readOnly split this into its two phases, which subclasses support by overriding sendOutput and
 * sendInput.
 */
#include "COSAPI/KeyApdu/KeyApduLink.h"

#include "COSAPI/CommandChannel/CmdSet_UKey.h"
#include "COSAPI/CommandChannel/CmdSet_UKeyEx.h"
#include "COSAPI/CommandChannel/RecvParser_SKF.h"

KeyApduLink::~KeyApduLink() = default;

std::unique_ptr<CmdSetApdu> KeyApduLink::makeSet(bool isShort) const
{
	if (isShort)
		return std::make_unique<CmdSet_UKey>();
	return std::make_unique<CmdSet_UKeyEx>();
}

COSRet KeyApduLink::compose(const KeyApdu &apdu, CmdSetApdu &set) const
{
	switch (apdu.form) {
	case KeyApdu::Form::Header:
		return set.compose(apdu.cla, apdu.ins, apdu.p1, apdu.p2);
	case KeyApdu::Form::Le:
		return set.compose(apdu.cla, apdu.ins, apdu.p1, apdu.p2, apdu.expected);
	case KeyApdu::Form::Data:
		return set.compose(apdu.cla, apdu.ins, apdu.p1, apdu.p2, apdu.bytes, apdu.lc);
	}
	// Reached only for a form value outside the three named ones.
	return COS_ARGUMENTBAD;
}

COSRet KeyApduLink::finish(CmdSetApdu &reply, Bytes *data)
{
	// The status word is checked first; reply data is copied only on success.
	const COSRet mapped = RecvParser_SKF::receiveData2COSRet(reply.getStatusWord());
	if (mapped != COS_OK)
		return mapped;
	if (data) {
		const unsigned char *bytes = reply.getResponseData();
		if (bytes)
			data->assign(bytes, bytes + reply.getResponseLength());
		else
			data->clear();
	}
	return COS_OK;
}

COSRet KeyApduLink::transact(void *handle, const _cosDeviceContext *context,
			     const KeyApdu &apdu, Bytes *reply)
{
	std::unique_ptr<CmdSetApdu> request = makeSet(apdu.isShort);
	std::unique_ptr<CmdSetApdu> answer = makeSet(apdu.isShort);
	COSRet ret = compose(apdu, *request);
	if (ret != COS_OK)
		return ret;
	// The reply set's input buffer is reset only when the caller wants data back.
	if (reply) {
		ret = answer->resetInData();
		if (ret != COS_OK)
			return ret;
	}
	ret = send(handle, context, apdu.channel, *request, *answer);
	if (ret != COS_OK)
		return ret;
	return finish(*answer, reply);
}

COSRet KeyApduLink::writeOnly(void *handle, const _cosDeviceContext *context,
			      const KeyApdu &apdu)
{
	std::unique_ptr<CmdSetApdu> request = makeSet(apdu.isShort);
	const COSRet ret = compose(apdu, *request);
	if (ret != COS_OK)
		return ret;
	return sendOutput(handle, context, apdu.channel, *request);
}

COSRet KeyApduLink::readOnly(void *handle, const _cosDeviceContext *context, bool channel,
			     Bytes *reply)
{
	// The read phase always uses the extended encoder; no short form applies here.
	std::unique_ptr<CmdSetApdu> answer = makeSet(false);
	COSRet ret = answer->resetInData();
	if (ret != COS_OK)
		return ret;
	ret = sendInput(handle, context, channel, *answer);
	if (ret != COS_OK)
		return ret;
	return finish(*answer, reply);
}

COSRet KeyApduLink::sendOutput(void *, const _cosDeviceContext *, bool, const CmdSetApdu &)
{
	// Transports without a separate write or read phase keep these defaults.
	return COS_NOT_SUPPORTED;
}

COSRet KeyApduLink::sendInput(void *, const _cosDeviceContext *, bool, CmdSetApdu &)
{
	return COS_NOT_SUPPORTED;
}
