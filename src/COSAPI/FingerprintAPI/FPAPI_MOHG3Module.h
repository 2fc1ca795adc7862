/* Match-on-host modules matched by the host G3 algorithm: each state call
 * fetches one image from the module, prepares it (crop, transpose,
 * rescale), and runs one enrolment or verification step of the host
 * algorithm; templates live sealed in the host template store, the
 * algorithm's decision data in a 64-byte file per sensor (written back only
 * when an enrolment finishes).
 *
 * The algorithm has one process-wide state; the driver runs one enrolment
 * or verification at a time. Every start drops it without saving and
 * starts it afresh; abortFP drops it too.
 *
 * A candidate whose record is missing or damaged is skipped (and logged
 * once) so that the others still match; only when no candidate could be
 * read is the store's code the result. A match whose learned template
 * cannot be stored still counts (logged once): the record it matched is
 * kept. */
#ifndef COSAPI_FINGERPRINTAPI_FPAPI_MOHG3MODULE_H
#define COSAPI_FINGERPRINTAPI_FPAPI_MOHG3MODULE_H

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "COSAPI/FingerprintAPI/FPAPI_ImageModule.h"
#include "COSAPI/FingerprintAPI/MOHSensorSet.h"
#include "ZediAlgorithmTypes.h"

class LocalStorage_BMP;
class LocalStorage_MOH;

class FPAPI_MOHG3Module : public FPAPI_ImageModule
{
public:
	static constexpr size_t kDecisionBytes = 64;
	static constexpr int kFeatureCapacity = 40960;
	static constexpr int kUpdatedCapacity = 0x46000;
	/* Candidates of one verification at most (a list beyond it is refused
	 * rather than allocated). */
	static constexpr uint64_t kMaxCandidates = 100000;

	~FPAPI_MOHG3Module() override;

	COSRet enrollFP(void *handle, void *context, const _COSAPI_EnrollFPMessage *message) override;
	COSRet getEnrollFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_FPRecord *record) override;
	COSRet verifyFP(void *handle, void *context, const _COSAPI_VerifyFPMessage *message) override;
	using FPAPI::verifyFP;
	COSRet getVerifyFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_VerifyFPResult *results, size_t *count) override;
	COSRet getFPList(void *handle, void *context, _COSAPI_FPRecord *records,
			 size_t *count) override;
	COSRet deleteFP(void *handle, void *context, const _COSAPI_FPRecord *records,
			size_t count) override;

	/* Prepares a fetched image in place and keeps it in the capture store. */
	COSRet preProcessImage(bool enrol, std::vector<uint8_t> &image);
	/* Host-algorithm result to COSRet. */
	static COSRet zedi_ret_convert(int code);

	static std::string getStoragePath();
	/* Null name: "TMP". */
	static std::string getBMPSoragePath(const char *name);
	const std::string &decisionDataDir() const { return decisionDir_; }
	const MOHSensorSet &sensorSet() const { return set_; }

protected:
	/* The parameter set and decision-data directory ("%s/%s/" of the
	 * algorithm directory and the sensor name) of a G3 module type. */
	static MOHSensorSet g3Set(const char *dirName, uint32_t sensorType, uint64_t enrollSamples,
				  uint64_t rawW, uint64_t rawH, uint64_t cropW, uint64_t cropH,
				  uint64_t outW, uint64_t outH, uint8_t rotate, uint8_t rescale,
				  uint8_t crop);
	static std::string g3DecisionDir(const char *dirName);
	FPAPI_MOHG3Module(std::unique_ptr<ImageModuleLink> link, const MOHSensorSet &set,
			  const std::string &decisionDir);

	void beforeAbort() override;

private:
	COSRet initAlgorithm(bool enrol);
	void uninitAlgorithm(bool save);
	COSRet readDecisionData(std::vector<uint8_t> &out) const;
	COSRet writeDecisionData(const std::vector<uint8_t> &data) const;
	void freeVerifyRecords();
	/* Ends a state call: aborts unless the code keeps the operation going. */
	COSRet endEnrollStep(void *handle, const _cosDeviceContext *context, COSRet ret);
	/* Matches one prepared image against one candidate; matched set on a
	 * match (the result entry filled, a learned template stored);
	 * unreadable set when the candidate's record or template is missing or
	 * damaged (the code says how). */
	COSRet matchCandidate(const _COSAPI_FPRecord &candidate, const std::vector<uint8_t> &image,
			      bool &matched, bool &unreadable, _COSAPI_VerifyFPResult *entry);
	/* Logs a skipped candidate, each slot once. */
	void reportUnreadable(const _COSAPI_FPRecord &candidate, COSRet code);
	/* Logs a learned template that could not be stored, each slot once
	 * until one is stored again. */
	void reportUnsaved(const _COSAPI_FPRecord &candidate, COSRet code);

	MOHSensorSet set_;
	std::string decisionDir_;
	bool ready_ = false;
	g3_enroll_context *enrollContext_ = nullptr;
	std::vector<uint8_t> decision_;
	uint64_t enrollSlot_ = 0;
	std::vector<_COSAPI_FPRecord> candidates_;
	bool fingerLifted_ = false;
	std::set<uint64_t> unreadableSlots_;
	std::set<uint64_t> unsavedSlots_;
	std::unique_ptr<LocalStorage_MOH> store_;
	std::unique_ptr<LocalStorage_BMP> enrollImages_;
	std::unique_ptr<LocalStorage_BMP> verifyImages_;
};

#endif
