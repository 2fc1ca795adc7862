/* The bundles the fingerprint-module Cores build: which adapter, device,
 * fingerprint and test classes each holds. */
#ifndef TESTS_COSAPI_FINGERPRINTAPI_CATALOGUESHAPES_H
#define TESTS_COSAPI_FINGERPRINTAPI_CATALOGUESHAPES_H

#include <gtest/gtest.h>

#include <typeinfo>

#include "COSAPI/COSAPI.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HIDKey.h"
#include "COSAPI/CommandChannel/BaseAPIEx_HalboModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/CommandChannel/BaseAPIEx_WBFKey.h"
#include "COSAPI/DeviceAPI/DevAPI_HIDMOCFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_HalboModule.h"
#include "COSAPI/DeviceAPI/DevAPI_SerialMOCFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFFPLoader.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFFPLoader2.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOCFPModule.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOH160FPModulePure.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOH96FPModulePure.h"
#include "COSAPI/DeviceAPI/DevAPI_WBFMOSFPModulePure.h"
#include "COSAPI/DeviceAPI/TestAPI_HIDFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_HalboModule.h"
#include "COSAPI/DeviceAPI/TestAPI_SerialFPModule.h"
#include "COSAPI/DeviceAPI/TestAPI_WBFFPModule.h"
#include "COSAPI/Factory/COSInstance.h"
#include "COSAPI/FingerprintAPI/FPAPI_HIDMOCFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_HalboModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOCFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCFPModule.h"
#include "MOCDriving.h"

namespace moctest {

/* What a bundle must hold: adapter, device, fingerprint and test classes. */
struct Shape {
	/* The Core's name, used only as the message on a failed check. */
	const char *core;
	const std::type_info &adapter;
	const std::type_info &dev;
	/* The fp and test members are pointers so that a shape can say the bundle must hold no such
	   API. */
	const std::type_info *fp;   /* null: no fingerprint API */
	const std::type_info *test; /* null: no test API */
};

/* The full Cores are kWBFMOC, kHIDMOC, kHalbo and kSerialMOC, and only they carry a fingerprint
   API. Of the shapes without one, the WBF Pure ones still carry the WBF test API, while the
   loaders, kHIDPure, kHalboPure and kSerialPure carry none. */
inline const Shape kWBFMOC{ "WBFMOCFPModuleCore", typeid(BaseAPIEx_WBFKey), typeid(DevAPI_WBFMOCFPModule),
		     &typeid(FPAPI_WBFMOCFPModule), &typeid(TestAPI_WBFFPModule) };
inline const Shape kWBFMOCPure{ "WBFMOCFPModulePureCore", typeid(BaseAPIEx_WBFKey),
			 typeid(DevAPI_WBFMOCFPModulePure), nullptr, &typeid(TestAPI_WBFFPModule) };
inline const Shape kWBFMOHPure{ "WBFMOHFPModulePureCore", typeid(BaseAPIEx_WBFKey),
			 typeid(DevAPI_WBFMOHFPModulePure), nullptr, &typeid(TestAPI_WBFFPModule) };
inline const Shape kWBFMOH96Pure{ "WBFMOH96FPModulePureCore", typeid(BaseAPIEx_WBFKey),
			   typeid(DevAPI_WBFMOH96FPModulePure), nullptr,
			   &typeid(TestAPI_WBFFPModule) };
inline const Shape kWBFMOH160Pure{ "WBFMOH160FPModulePureCore", typeid(BaseAPIEx_WBFKey),
			    typeid(DevAPI_WBFMOH160FPModulePure), nullptr,
			    &typeid(TestAPI_WBFFPModule) };
inline const Shape kWBFMOSPure{ "WBFMOSFPModulePureCore", typeid(BaseAPIEx_WBFKey),
			 typeid(DevAPI_WBFMOSFPModulePure), nullptr, &typeid(TestAPI_WBFFPModule) };
/* Both loader shapes use the WBF key adapter, with neither a fingerprint nor a test API. */
inline const Shape kLoader{ "WBFFPLoaderCore", typeid(BaseAPIEx_WBFKey), typeid(DevAPI_WBFFPLoader),
		     nullptr, nullptr };
inline const Shape kLoader2{ "WBFFPLoader2Core", typeid(BaseAPIEx_WBFKey), typeid(DevAPI_WBFFPLoader2),
		      nullptr, nullptr };
inline const Shape kHIDMOC{ "HIDMOCFPModuleCore", typeid(BaseAPIEx_HIDKey), typeid(DevAPI_HIDMOCFPModule),
		     &typeid(FPAPI_HIDMOCFPModule), &typeid(TestAPI_HIDFPModule) };
inline const Shape kHIDPure{ "HIDFPModulePureCore", typeid(BaseAPIEx_HIDKey),
		      typeid(DevAPI_HIDMOCFPModulePure), nullptr, nullptr };
/* The Halbo shapes use their own adapter class, which differs from the WBF, HID and serial ones. */
inline const Shape kHalbo{ "MassHalboM431Core", typeid(BaseAPIEx_HalboModule), typeid(DevAPI_HalboModule),
		    &typeid(FPAPI_HalboModule), &typeid(TestAPI_HalboModule) };
inline const Shape kHalboPure{ "MassHalboM431PureCore", typeid(BaseAPIEx_HalboModule),
			typeid(DevAPI_HalboModulePure), nullptr, nullptr };
inline const Shape kSerialMOC{ "SerialMOCFPModuleCore", typeid(BaseAPIEx_SerialFPModule),
			typeid(DevAPI_SerialMOCFPModule), &typeid(FPAPI_SerialMOCFPModule),
			&typeid(TestAPI_SerialFPModule) };
inline const Shape kSerialPure{ "SerialFPModulePureCore", typeid(BaseAPIEx_SerialFPModule),
			 typeid(DevAPI_SerialMOCFPModulePure), nullptr, nullptr };

/* The bundle holds the shape's classes; a full Core's fingerprint API
 * reaches the module. */
inline void expectShape(_COSAPIContext *connection, const Shape &shape)
{
	/* An ASSERT here returns only from expectShape. The calling test goes on, so connectEach still
	   disconnects after a failed shape check. */
	ASSERT_NE(connection, nullptr);
	const COSInstance &bundle = *connection->instance;
	ASSERT_NE(bundle.baseAPI(), nullptr);
	/* Compares type_info for equality, so the bundle's object must be of exactly the shape's
	   class; a class derived from it does not match. */
	EXPECT_EQ(typeid(*bundle.baseAPI()), shape.adapter) << shape.core;
	ASSERT_NE(bundle.devAPI(), nullptr);
	EXPECT_EQ(typeid(*bundle.devAPI()), shape.dev) << shape.core;
	if (shape.fp) {
		ASSERT_NE(bundle.fpAPI(), nullptr) << shape.core;
		EXPECT_EQ(typeid(*bundle.fpAPI()), *shape.fp) << shape.core;
		/* A null record array with a count pointer asks only for the count. A full Core must
		   succeed, which shows its fingerprint API reaches the module. */
		size_t count = 0;
		EXPECT_EQ(COSAPI_GetFPList(connection, nullptr, nullptr, &count), kOK);
	} else {
		EXPECT_EQ(bundle.fpAPI(), nullptr) << shape.core;
		size_t count = 0;
		/* Without a fingerprint API the facade must answer COS_NOT_SUPPORTED for the same query. */
		EXPECT_EQ(COSAPI_GetFPList(connection, nullptr, nullptr, &count), COS_NOT_SUPPORTED);
	}
	if (shape.test) {
		ASSERT_NE(bundle.testAPI(), nullptr) << shape.core;
		EXPECT_EQ(typeid(*bundle.testAPI()), *shape.test) << shape.core;
	} else {
		/* Shapes whose test pointer is null demand that the bundle holds no test API at all. */
		EXPECT_EQ(bundle.testAPI(), nullptr) << shape.core;
	}
}

} /* namespace moctest */

#endif
