/* A data-area match-on-chip module on the vendor-class USB channel for the
 * variant tests: the module simulator with its device and finger models
 * under the real dispatcher, and the real WBF adapter. */
#ifndef TESTS_COSAPI_FINGERPRINTAPI_VARIANTS_DATAMODULEFIXTURE_H
#define TESTS_COSAPI_FINGERPRINTAPI_VARIANTS_DATAMODULEFIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "COSAPI/COSAPI.h"
#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "sim/fpmodule/FpDeviceModel.h"
#include "sim/fpmodule/FpFingerModel.h"
#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSimDevice.h"

namespace varianttest {

using Bytes = std::vector<unsigned char>;
using cosapi::sim::FpDeviceModel;
using cosapi::sim::FpFingerModel;
using cosapi::sim::FpModuleSim;
using cosapi::sim::FpReply;
using cosapi::sim::FpRequest;
using cosapi::sim::FpSimDevice;
using cosapi::sim::Touch;

inline FpFingerModel::Config withDataArea(bool area)
{
	FpFingerModel::Config c;
	c.dataArea = area;
	return c;
}

/* The requests of one command byte, in order. */
inline std::vector<FpRequest> requestsOf(const FpModuleSim &sim, uint8_t command)
{
	std::vector<FpRequest> out;
	for (const FpRequest &r : sim.requests())
		if (r.command == command)
			out.push_back(r);
	return out;
}

/* The data after the command byte. */
inline Bytes payloadOf(const FpRequest &r)
{
	return r.body.empty() ? Bytes() : Bytes(r.body.begin() + 1, r.body.end());
}

inline _COSAPI_FPRecord indexRecord(uint64_t slot)
{
	_COSAPI_FPRecord r;
	std::memset(&r, 0, sizeof(r));
	r.kind = COSAPI_FPDATA_INDEX;
	r.index = slot;
	return r;
}

/* A data record the caller owns (free with COSAPI_FreeFPRecord). */
inline _COSAPI_FPRecord dataRecord(const Bytes &bytes)
{
	_COSAPI_FPRecord r;
	std::memset(&r, 0, sizeof(r));
	EXPECT_EQ(COSAPI_InitFPRecord_Data(&r, bytes.data(), bytes.size()), 0u);
	return r;
}

/* A kind-2 record asking for data records back. */
inline _COSAPI_FPRecord dataWanted()
{
	return dataRecord(Bytes{ 0, 0 });
}

inline Bytes bytesOf(const _COSAPI_FPRecord &r)
{
	if (r.kind != COSAPI_FPDATA_DATA || !r.data)
		return Bytes();
	return Bytes(r.data, r.data + r.length);
}

/* The bytes of the default identity of a slot as a data record. */
inline Bytes defaultIdentity(uint16_t slot)
{
	Bytes b{ static_cast<unsigned char>(slot >> 8), static_cast<unsigned char>(slot) };
	b.insert(b.end(), 32, 0x33);
	return b;
}

/* Sim, models and the adapter; the test builds the API object on top. */
struct DataModuleRig {
	explicit DataModuleRig(bool dataArea) : fingers(sim, &model, withDataArea(dataArea)) {}

	FpModuleSim sim{ FpModuleSim::Link::Usb };
	FpDeviceModel model{ sim };
	FpFingerModel fingers;
	FpSimDevice device{ sim };
	BaseAPIEx_WBFKey adapter;
	COSFeature_FPModule feature;

	void *handle() const { return device.handle(); }
	void allowIdentify()
	{
		feature.supportVerifyList = true;
		adapter.setFeature(&feature);
	}
};

} /* namespace varianttest */

#endif
