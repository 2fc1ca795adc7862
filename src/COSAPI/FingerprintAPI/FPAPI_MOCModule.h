/* The match-on-chip finger operations every module family shares: the
 * module holds the templates in numbered slots; the host starts an enrolment
 * or verification with one command and polls the module's state until it
 * reports an end, and lists, deletes, calibrates and aborts with single
 * commands. A family says how one command is exchanged over its transport
 * (with which time-out) and where its answers differ (profile).
 *
 * No lock, no thread: callers serialise the operations of one connection.
 * Subclasses that poll in the background or keep a record per slot build on
 * the protected helpers. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_MOCMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_MOCMODULE_H

#include <cstdint>
#include <memory>

#include "COSAPI/API/FPAPI.h"
#include "COSAPI/COSDeviceContext.h"

class CmdSet_SModule;
class COSFeature_FPModule;
class RecvParser_SModule;

/* The module's system parameter block (0xA1), kept as read. */
struct _AutoModuleSysParam {
	unsigned char bytes[38];
};

class FPAPI_MOCModule : public FPAPI
{
public:
	/* What a command is, for its time-out. */
	enum class Command { Start, State, VerifyState, Abort, Calibrate, Delete, IndexTable, SysPara, Compare, Image, ImageChunk };

	/* Where the families' answers differ. */
	struct Profile {
		/* Identification needs the module feature "verify list". */
		bool identifyNeedsFeature = true;
		/* 0: every reply byte is table; else at least and at most this many. */
		size_t indexTableBytes = 0;
		/* Highest image kind; 3 is the chunked capture. */
		unsigned char maxImageKind = 2;
		/* The enrolment slot is taken before the start is sent. */
		bool slotBeforeStart = false;
		/* State queries answered with the CRC-error status are repeated. */
		unsigned stateAttempts = 1;
	};

	~FPAPI_MOCModule() override;

	COSRet enrollFP(void *handle, void *context, const _COSAPI_EnrollFPMessage *message) override;
	COSRet getEnrollFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_FPRecord *record) override;
	COSRet verifyFP(void *handle, void *context, const _COSAPI_VerifyFPMessage *message) override;
	using FPAPI::verifyFP;
	COSRet getVerifyFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_VerifyFPResult *results, size_t *count) override;
	COSRet abortFP(void *handle, void *context) override;
	COSRet calibrateFP(void *handle, void *context) override;
	/* A null count is BASEAPI_INVALID here (readIndexTable says ARGUMENTBAD). */
	COSRet getFPList(void *handle, void *context, _COSAPI_FPRecord *records,
			 size_t *count) override;
	/* Null records: all slots. Stops at the first record that is not an
	 * index record (ARGUMENTBAD) or the first failure; earlier deletions stand. */
	COSRet deleteFP(void *handle, void *context, const _COSAPI_FPRecord *records,
			size_t count) override;
	COSRet getSensorImage(void *handle, void *context, unsigned char mode, unsigned char *image,
			      size_t *length) override;

	COSRet readSysPara(void *handle, void *context, _AutoModuleSysParam *param);
	/* The low 16 bits of first and count go out. */
	COSRet deleteCharacter(void *handle, void *context, uint64_t first, uint64_t count);
	COSRet deleteAllCharacters(void *handle, void *context);
	/* The used slots (0x1F) as index records; too small an array gives
	 * 0xFFFFFFFF with the needed count written back. */
	COSRet readIndexTable(void *handle, void *context, _COSAPI_FPRecord *records, size_t *count);

	/* The record buffer is too small for the index table. */
	static constexpr COSRet kIndexTableTooSmall = 0xFFFFFFFF;

	/* The slot of the last accepted enrolment start. */
	uint64_t enrolmentSlot() const { return enrolSlot_; }

protected:
	explicit FPAPI_MOCModule(const Profile &profile);

	virtual bool hasTransport() const = 0;
	/* One exchange of request and reply over the family's transport with
	 * the time-out its table gives the command. The reply status is left
	 * in the reply. */
	virtual COSRet exchange(void *handle, const _cosDeviceContext *caller, Command command,
				const CmdSet_SModule &request, CmdSet_SModule &reply) = 0;
	/* The module feature record the transport carries, or null. */
	virtual const COSFeature_FPModule *moduleFeature() const = 0;

	/* BASEAPI_INVALID, RECVPARSER_INVALID or OK. */
	COSRet checkObjects() const;
	/* Exchange and map the status byte. */
	COSRet run(void *handle, const void *context, Command command, unsigned char code,
		   const unsigned char *data, size_t length, CmdSet_SModule &reply);
	COSRet run(void *handle, const void *context, Command command, unsigned char code,
		   const unsigned char *data = nullptr, size_t length = 0);
	/* The state query (0xF1, command State or VerifyState), repeated per
	 * the profile on CRC errors. */
	COSRet queryState(void *handle, const void *context, Command command,
			  CmdSet_SModule &reply);
	/* The index table of one command byte. */
	COSRet readTable(void *handle, const void *context, unsigned char code,
			 _COSAPI_FPRecord *records, size_t *count);

	/* The 0x31 payload of a message (target must be an index record). */
	static COSRet enrollPayload(const _COSAPI_EnrollFPMessage &message, unsigned char (&out)[5]);

	/* A time-out fixed by the command table, else the caller's own, else
	 * boundMs (0: none). Returns the context to pass. */
	static const _cosDeviceContext *timedContext(const _cosDeviceContext *caller,
						     uint64_t fixedMs, uint64_t boundMs,
						     _cosDeviceContext &local);

	RecvParser_SModule *parser() const { return parser_.get(); }
	const Profile &profile() const { return profile_; }
	void setEnrolmentSlot(uint64_t slot) { enrolSlot_ = slot; }

private:
	COSRet chunkedImage(void *handle, void *context, unsigned char *image, size_t *length);

	std::unique_ptr<RecvParser_SModule> parser_;
	uint64_t enrolSlot_ = 0;
	Profile profile_;
};

#endif
