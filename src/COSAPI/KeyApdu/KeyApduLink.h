/* Sends the key command sets' APDUs over one transport adapter: composes
 * the request with the link's encoder, sends it with the transport's
 * framing record, maps the status word (RecvParser_SKF) and hands back the
 * reply data. One subclass per transport; the API objects hold the link
 * and never the framing details. */
#ifndef COSAPI_KEYAPDU_KEYAPDULINK_H
#define COSAPI_KEYAPDU_KEYAPDULINK_H

#include <memory>
#include <vector>

#include "COSAPI/COSDeviceContext.h"
#include "COSAPI/COSRet.h"
#include "COSAPI/KeyApdu/KeyApdu.h"

class CmdSetApdu;

class KeyApduLink
{
public:
	using Bytes = std::vector<unsigned char>;

	virtual ~KeyApduLink();

	/* False when the link was made without an adapter. */
	virtual bool hasTransport() const = 0;

	/* One exchange. reply null: only the status word is used. A transport
	 * failure is returned unchanged, then the mapped status word. */
	COSRet transact(void *handle, const _cosDeviceContext *context, const KeyApdu &apdu,
			Bytes *reply);
	/* Only the write phase; NOT_SUPPORTED where the transport has none. */
	COSRet writeOnly(void *handle, const _cosDeviceContext *context, const KeyApdu &apdu);
	/* Only the read phase of one reply, mapped as transact does. */
	COSRet readOnly(void *handle, const _cosDeviceContext *context, bool channel,
			Bytes *reply);

protected:
	KeyApduLink() = default;

	/* A fresh set of the link's encoder (the short form when asked). */
	virtual std::unique_ptr<CmdSetApdu> makeSet(bool isShort) const;

	virtual COSRet send(void *handle, const _cosDeviceContext *context, bool channel,
			    const CmdSetApdu &request, CmdSetApdu &reply) = 0;
	virtual COSRet sendOutput(void *handle, const _cosDeviceContext *context, bool channel,
				  const CmdSetApdu &request);
	virtual COSRet sendInput(void *handle, const _cosDeviceContext *context, bool channel,
				 CmdSetApdu &reply);

private:
	COSRet compose(const KeyApdu &apdu, CmdSetApdu &set) const;
	static COSRet finish(CmdSetApdu &reply, Bytes *data);
};

#endif
