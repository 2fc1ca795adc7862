/* What every SKF key class shares, whichever transport carries its APDUs:
 * the usable marker, the argument checks and size queries, host-side SM4
 * command encryption (encryptCmd), the secure-messaging MAC (doCmdMAC), the
 * PIN key, and the run of one APDU: compose, send through the subclass's
 * transport, map the status word, hand the reply data back. A subclass says
 * only how an APDU and a raw byte stream reach its key. */
#ifndef COSAPI_SKF_SKFAPIBASE_H
#define COSAPI_SKF_SKFAPIBASE_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "COSAPI/API/SKFAPI.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtilCryptoSecretAllocator.h"

class CmdSet;
class CmdSetApdu;

class SKFAPIBase : public SKFAPI
{
public:
	/* Largest APDU data field and Le of the extended form. */
	static constexpr size_t kMaxField = 65535;
	static constexpr size_t kMacLength = 4;
	static constexpr size_t kChallengeLength = 8;
	static constexpr size_t kPinBlock = 16;

	~SKFAPIBase() override;

	COSRet checkSignType(unsigned char type) override;
	COSRet checkPinType(unsigned char type) override;
	COSRet checkPaddingType(unsigned char type) override;
	COSRet checkHashAlg(uint32_t algorithm) override;
	COSRet getAlgBlockLen(uint32_t algorithm, size_t *length) override;
	COSRet getAlgKeyLen(uint32_t algorithm, size_t *length) override;
	COSRet encryptCmd(void *handle, void *context, uint32_t algorithm, const unsigned char *key,
			  size_t keyLength, const unsigned char *iv, size_t ivLength,
			  const unsigned char *input, size_t inputLength, unsigned char *output,
			  size_t *outputLength, bool raw) override;
	COSRet doCmdMAC(void *handle, void *context, uint32_t algorithm, const unsigned char *key,
			size_t keyLength, const unsigned char *command, size_t commandLength,
			unsigned char *mac, size_t *macLength) override;

	/* Random bytes of the key (80 50 00 00, Le length); also the challenge
	 * of doCmdMAC and PIN verification. */
	COSRet genRandom(void *handle, void *context, unsigned char *output,
			 size_t length) override;

	/* The raw pass-through: the key's bytes unmapped, status word included
	 * where the framing leaves it in the data. */
	COSRet sendCommand(void *handle, void *context, const unsigned char *request,
			   size_t length, unsigned char *reply, size_t *replyLength) override;

	/* First 16 bytes of SHA-1 over the PIN padded with zeros to 16 bytes. */
	static COSRet pinKey(const unsigned char *pin, size_t length, unsigned char key[16]);

protected:
	using Secret = cosapi::crypto::SecretBytes;

	/* One APDU: header, data (borrowed) and, for cases 2 and 4, Le. */
	struct Apdu {
		unsigned char cla = 0x80;
		unsigned char ins = 0;
		unsigned char p1 = 0;
		unsigned char p2 = 0;
		const unsigned char *data = nullptr;
		size_t lc = 0;
		bool hasData = false;
		bool hasLe = false;
		size_t le = 0;
	};
	static Apdu apdu(unsigned char ins, unsigned char p1 = 0, unsigned char p2 = 0);
	static Apdu withData(Apdu a, const unsigned char *data, size_t lc);
	static Apdu withLe(Apdu a, size_t le);

	SKFAPIBase();

	/* Transport present and the marker in place: BASEAPI_INVALID or
	 * RECVPARSER_INVALID otherwise. */
	COSRet ready() const;

	/* What the exchanges of one operation call share in their framing. A
	 * call that sends several APDUs (the chunks of a file transfer) opens
	 * one with openCall and hands it to each run. */
	class CallFraming
	{
	public:
		virtual ~CallFraming();
	};

	/* Runs one APDU. With reply data wanted the reply set is readied and its
	 * data copied into replyData (wiped when it goes); else only the status
	 * is read. The status word is mapped; a data field or Le beyond the
	 * extended form is DATA_LEN_ERROR before anything is sent. With a call,
	 * the APDU goes out in that call's framing. */
	COSRet run(void *handle, void *context, const Apdu &a, Secret *replyData,
		   const CallFraming *call = nullptr);

	/* The serialized APDU of a (for the MAC). */
	COSRet serialize(const Apdu &a, Secret &out) const;

	/* A secured command: the payload encrypted under key with encryptCmd
	 * (framed unless raw), CLA 0x84, the MAC of doCmdMAC appended. The body
	 * starts with prefix (sent in clear). */
	COSRet runSecured(void *handle, void *context, unsigned char ins, unsigned char p1,
			  unsigned char p2, const unsigned char *prefix, size_t prefixLength,
			  uint32_t encAlg, uint32_t macAlg, const unsigned char *key,
			  const unsigned char *payload, size_t payloadLength, bool raw);

	/* The output rule of the family: null output asks for the length; too
	 * small is BUFFER_TOO_SMALL with the length left alone. */
	static COSRet giveOut(const unsigned char *data, size_t length, unsigned char *out,
			      size_t *outLength);

	/* --- what a subclass provides --- */
	virtual bool hasTransport() const = 0;
	/* A fresh APDU command set of the class's encoder. */
	virtual std::unique_ptr<CmdSetApdu> newApduSet() const = 0;
	/* One exchange through the class's transport with its framing record
	 * and channel parameters. */
	virtual COSRet exchange(void *handle, void *context, const CmdSet &request,
				CmdSet &reply) = 0;
	/* The channel parameters of the raw pass-through exchange, where they differ. */
	virtual COSRet exchangeRaw(void *handle, void *context, const CmdSet &request,
				   CmdSet &reply);
	/* The framing the exchanges of one call share. The default leaves it
	 * null: every exchange is framed alike, whichever call it belongs to. */
	virtual COSRet openCall(std::unique_ptr<CallFraming> &call);
	/* One exchange inside a call opened by openCall; by default as any other. */
	virtual COSRet exchangeInCall(void *handle, void *context, const CallFraming &call,
				      const CmdSet &request, CmdSet &reply);

private:
	std::unique_ptr<unsigned char> marker_;
};

#endif
