/* The bundles the Cores of the match-on-chip variants build. */
#ifndef TESTS_COSAPI_FINGERPRINTAPI_VARIANTS_VARIANTSHAPES_H
#define TESTS_COSAPI_FINGERPRINTAPI_VARIANTS_VARIANTSHAPES_H

#include "COSAPI/DeviceAPI/TXNAAPI_HIDMOCFPModule.h"
#include "COSAPI/DeviceAPI/TXNAAPI_WBFMOH160FPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOCAdvFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_SerialMOCDataAdvFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCAdvFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCDataAdvFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCDataFPModule.h"
#include "COSAPI/FingerprintAPI/FPAPI_WBFMOCSecureFPModule.h"
#include "FingerprintAPI/CatalogueShapes.h"

namespace varianttest {

using moctest::Shape;

/* Each shape gives the Core's name, then the types of its base, device, fingerprint and test APIs.
   All WBF shapes share BaseAPIEx_WBFKey, DevAPI_WBFMOCFPModule and TestAPI_WBFFPModule, and differ
   in name and fingerprint API. As inline variables, each shape is one object across the program,
   so the Row tables can hold references to them. */
inline const Shape kWBFMOCData{ "WBFMOCDataFPModuleCore", typeid(BaseAPIEx_WBFKey),
				typeid(DevAPI_WBFMOCFPModule), &typeid(FPAPI_WBFMOCDataFPModule),
				&typeid(TestAPI_WBFFPModule) };
inline const Shape kWBFMOCSecure{ "WBFMOCSecureFPModuleCore", typeid(BaseAPIEx_WBFKey),
				  typeid(DevAPI_WBFMOCFPModule),
				  &typeid(FPAPI_WBFMOCSecureFPModule), &typeid(TestAPI_WBFFPModule) };
inline const Shape kWBFMOCDataAdv{ "WBFMOCDataAdvFPModuleCore", typeid(BaseAPIEx_WBFKey),
				   typeid(DevAPI_WBFMOCFPModule),
				   &typeid(FPAPI_WBFMOCDataAdvFPModule),
				   &typeid(TestAPI_WBFFPModule) };
inline const Shape kWBFMOCAdv{ "WBFMOCAdvFPModuleCore", typeid(BaseAPIEx_WBFKey),
			       typeid(DevAPI_WBFMOCFPModule), &typeid(FPAPI_WBFMOCAdvFPModule),
			       &typeid(TestAPI_WBFFPModule) };
/* The serial shapes use the serial base, device and test APIs instead. */
inline const Shape kSerialMOCDataAdv{ "SerialMOCDataAdvFPModuleCore",
				      typeid(BaseAPIEx_SerialFPModule),
				      typeid(DevAPI_SerialMOCFPModule),
				      &typeid(FPAPI_SerialMOCDataAdvFPModule),
				      &typeid(TestAPI_SerialFPModule) };
inline const Shape kSerialMOCAdv{ "SerialMOCAdvFPModuleCore", typeid(BaseAPIEx_SerialFPModule),
				  typeid(DevAPI_SerialMOCFPModule),
				  &typeid(FPAPI_SerialMOCAdvFPModule),
				  &typeid(TestAPI_SerialFPModule) };

/* The TXNA shapes carry the plain match-on-chip fingerprint API; their TXNA template API is
   checked separately by expectTXNA. */
inline const Shape kWBFTXNAMOC{ "WBFTXNAMOCFPModuleCore", typeid(BaseAPIEx_WBFKey),
				typeid(DevAPI_WBFMOCFPModule), &typeid(FPAPI_WBFMOCFPModule),
				&typeid(TestAPI_WBFFPModule) };
inline const Shape kHIDTXNAMOC{ "HIDTXNAMOCFPModuleCore", typeid(BaseAPIEx_HIDKey),
				typeid(DevAPI_HIDMOCFPModule), &typeid(FPAPI_HIDMOCFPModule),
				&typeid(TestAPI_HIDFPModule) };

/* The TXNA template API of a bundle: of the class given, or none. */
inline void expectTXNA(_COSAPIContext *connection, const std::type_info *txna)
{
	const TXNAAPI *api = connection->instance->txnaAPI();
	if (!txna) {
		EXPECT_EQ(api, nullptr);
		return;
	}
	/* The ASSERT returns from this helper before a null pointer could be dereferenced on the next
	   line. */
	ASSERT_NE(api, nullptr);
	/* The type_info comparison is an exact match of classes, not a test of derivation. */
	EXPECT_EQ(typeid(*api), *txna);
}

} /* namespace varianttest */

#endif
