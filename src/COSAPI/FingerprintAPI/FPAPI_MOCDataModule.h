/* Match-on-chip modules with a data area: besides its template slots the
 * module keeps one _UUIDRecord per slot, into which the host writes a
 * random 32-byte UUID when an enrolment completes. Records can then go out
 * as data records ([slot high][slot low][UUID]) that name one enrolled
 * template, not merely a slot a later enrolment may reuse.
 *
 * Operations that take a slot (verify, identify, delete) accept index and
 * data records; a data record's UUID is not compared with the module's.
 * A module without a data area answers the area read with COMMAND_INVALID:
 * reads then give default records (32 bytes 0x33), writes store nothing.
 *
 * With the LED flag set, enrolment and verification schedule LED hooks on
 * the process-wide ActionManager; the hooks send nothing to the module. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_MOCDATAMODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_MOCDATAMODULE_H

#include <cstdint>
#include <vector>

#include "COSAPI/FingerprintAPI/FPAPI_MOCModule.h"
#include "COSAPI/FingerprintAPI/UUIDRecord.h"

class FPAPI_MOCDataModule : public FPAPI_MOCModule
{
public:
	~FPAPI_MOCDataModule() override;

	COSRet enrollFP(void *handle, void *context, const _COSAPI_EnrollFPMessage *message) override;
	COSRet getEnrollFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_FPRecord *record) override;
	COSRet verifyFP(void *handle, void *context, const _COSAPI_VerifyFPMessage *message) override;
	using FPAPI_MOCModule::verifyFP;
	COSRet getVerifyFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_VerifyFPResult *results, size_t *count) override;
	/* With a data record first in the array, every used slot comes back as
	 * a data record with its stored UUID. */
	COSRet getFPList(void *handle, void *context, _COSAPI_FPRecord *records,
			 size_t *count) override;
	COSRet getFPListBios(void *handle, void *context, _COSAPI_FPRecord *records,
			     size_t *count) override;
	COSRet deleteFP(void *handle, void *context, const _COSAPI_FPRecord *records,
			size_t count) override;
	/* Both records as data records (an index record takes its slot's
	 * stored UUID): OK when equal, IN_DATA_INVALID otherwise. */
	COSRet isFPRecordsEqual(void *handle, void *context, const _COSAPI_FPRecord *a,
				const _COSAPI_FPRecord *b) override;

	/* One record per id, in ascending id order (ids are sorted in place),
	 * read with one 0xA6 over the range from the smallest to the largest. */
	COSRet readUUIDRecords(void *handle, void *context, std::vector<uint64_t> &ids,
			       std::vector<_UUIDRecord> &out);
	/* Stores the records (sorted in place) with one read and one write of
	 * their range; without a data area nothing is written and each record
	 * gets the default UUID. */
	COSRet writeUUIDRecords(void *handle, void *context, std::vector<_UUIDRecord> &records);
	/* A data record of 2 to 62 bytes to its _UUIDRecord; ARGUMENTBAD otherwise. */
	static COSRet fpRecord2UUID(const _COSAPI_FPRecord *record, _UUIDRecord &out);
	static COSRet uuid2FPRecord(uint64_t slot, const unsigned char *uuid, size_t length,
				    _COSAPI_FPRecord *record);

	/* The LED hooks: where a module's LED commands belong. They send
	 * nothing and touch no object, so a late action is harmless. */
	static int led_start(void *handle, void *context);
	static int led_stop(void *handle, void *context);

	bool ledActions() const { return led_; }

protected:
	/* What differs between the families' data modules. */
	struct DataProfile {
		/* getEnrollFPState schedules no LED stop for the finger codes
		 * either, only for final results. */
		bool enrolLedQuietOnFingerCodes = false;
	};

	FPAPI_MOCDataModule(const Profile &profile, const DataProfile &data, bool ledActions);

	/* The slot a record names: an index record's index or a data
	 * record's first two bytes. */
	static COSRet slotOf(const _COSAPI_FPRecord &record, uint64_t &slot);
	/* Draws the UUID of the next enrolment of slot. */
	static COSRet newPendingRecord(uint64_t slot, _UUIDRecord &out);
	/* After an accepted enrolment start: remember its record. */
	void setPendingRecord(const _UUIDRecord &record) { pending_ = record; }
	/* A completed enrolment: store its record and describe the slot in
	 * record (kind 2 on entry: a data record, else an index record). */
	COSRet finishEnrolment(void *handle, void *context, _COSAPI_FPRecord *record);
	/* A match of slot with score: into result (its record's kind on entry
	 * chooses index or data record). */
	COSRet describeMatch(void *handle, void *context, uint64_t slot, uint32_t score,
			     _COSAPI_VerifyFPResult *result);

private:
	void scheduleLed(uint32_t type, uint64_t delayMs, void *handle, void *context) const;
	COSRet readArea(void *handle, void *context, uint64_t first, uint64_t last,
			std::vector<uint8_t> &bytes);

	DataProfile data_;
	bool led_;
	_UUIDRecord pending_;
};

#endif
