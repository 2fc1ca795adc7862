/* The background-polling layer shared by the match-on-chip modules whose
 * firmware answers the state query only when it has something to report:
 * the start commands run through MOCStatusWorkers, which then wait for the
 * module's answers on Link; the state queries take what the workers stored
 * and never touch the device. Base is the family's module; a data-area
 * base (FPAPI_MOCDataModule) hands back its UUID or index records, any
 * other base index records. */
#ifndef COSAPI_FINGERPRINTAPI_MOCPOLLEDFPMODULE_H
#define COSAPI_FINGERPRINTAPI_MOCPOLLEDFPMODULE_H

#include <cstdint>
#include <type_traits>

#include "COSAPI/COSAPI.h"
#include "COSAPI/FingerprintAPI/FPAPI_MOCDataModule.h"
#include "COSAPI/FingerprintAPI/MOCStatusWorkers.h"

template <class Base, class Link> class MOCPolledFPModule : public Base
{
      public:
	/* Releases and joins the workers. */
	~MOCPolledFPModule() override = default;

	COSRet enrollFP(void *handle, void *context,
			const _COSAPI_EnrollFPMessage *message) override;
	COSRet getEnrollFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_FPRecord *record) override;
	COSRet verifyFP(void *handle, void *context,
			const _COSAPI_VerifyFPMessage *message) override;
	using Base::verifyFP;
	COSRet getVerifyFPState(void *handle, void *context, const _COSAPI_GetFPStatusParam *param,
				_COSAPI_VerifyFPResult *results, size_t *count) override;
	/* Writes the abort command only; the workers end on the module's answer. */
	COSRet abortFP(void *handle, void *context) override;
	/* Releases the workers at their next read slice and joins them. */
	void stopWorkers(void *, void *) override { workers_.stop(); }

      protected:
	/* transport is borrowed by the base and the link alike; baseArgs
	 * follow it to the base. */
	template <class Transport, class... BaseArgs>
	explicit MOCPolledFPModule(Transport *transport, BaseArgs... baseArgs)
	    : Base(transport, baseArgs...), link_(transport), workers_(link_)
	{
	}

	/* A command of the caller's own (list, delete, calibrate, data area,
	 * images) would share the reply pipe with a worker still reading: the
	 * workers end first. The start commands come after enrollFP and
	 * verifyFP have seen to that. */
	COSRet exchange(void *handle, const _cosDeviceContext *caller,
			typename Base::Command command, const CmdSet_SModule &request,
			CmdSet_SModule &reply) override
	{
		if (command != Base::Command::Start)
			workers_.endWorkers(handle, caller);
		return Base::exchange(handle, caller, command, request, reply);
	}

      private:
	static constexpr bool kDataRecords = std::is_base_of_v<FPAPI_MOCDataModule, Base>;

	Link link_;
	MOCStatusWorkers workers_;
};

template <class Base, class Link>
COSRet MOCPolledFPModule<Base, Link>::enrollFP(void *handle, void *context,
					       const _COSAPI_EnrollFPMessage *message)
{
	COSRet ret = this->checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!message)
		return COS_ARGUMENTBAD;
	return workers_.enrol(handle, context,
			      [&] { return Base::enrollFP(handle, context, message); });
}

template <class Base, class Link>
COSRet MOCPolledFPModule<Base, Link>::getEnrollFPState(void *handle, void *context,
						       const _COSAPI_GetFPStatusParam *,
						       _COSAPI_FPRecord *record)
{
	COSRet ret = this->checkObjects();
	if (ret != COS_OK)
		return ret;
	ret = workers_.takeEnrolStatus();
	if (ret != COS_OK)
		return ret;
	if constexpr (kDataRecords)
		return this->finishEnrolment(handle, context, record);
	else
		return record ? COSAPI_InitFPRecord_Index(record, this->enrolmentSlot()) : COS_OK;
}

template <class Base, class Link>
COSRet MOCPolledFPModule<Base, Link>::verifyFP(void *handle, void *context,
					       const _COSAPI_VerifyFPMessage *message)
{
	COSRet ret = this->checkObjects();
	if (ret != COS_OK)
		return ret;
	if (!message)
		return COS_ARGUMENTBAD;
	return workers_.verify(handle, context,
			       [&] { return Base::verifyFP(handle, context, message); });
}

template <class Base, class Link>
COSRet MOCPolledFPModule<Base, Link>::getVerifyFPState(void *handle, void *context,
						       const _COSAPI_GetFPStatusParam *,
						       _COSAPI_VerifyFPResult *results,
						       size_t *count)
{
	COSRet status = this->checkObjects();
	if (status != COS_OK)
		return status;
	if (!count)
		return COS_ARGUMENTBAD;
	uint16_t slot = 0;
	uint16_t score = 0;
	status = workers_.verifyStatus(slot, score);
	if (status != COS_OK)
		return status;
	if constexpr (kDataRecords) {
		status = this->describeMatch(handle, context, slot, score, results);
		if (status != COS_OK)
			return status;
	} else if (results) {
		status = COSAPI_InitFPRecord_Index(&results->record, slot);
		if (status != COS_OK)
			return status;
		results->value = score;
	}
	*count = 1;
	return COS_OK;
}

template <class Base, class Link>
COSRet MOCPolledFPModule<Base, Link>::abortFP(void *handle, void *context)
{
	COSRet ret = this->checkObjects();
	if (ret != COS_OK)
		return ret;
	return workers_.abort(handle, context);
}

#endif
