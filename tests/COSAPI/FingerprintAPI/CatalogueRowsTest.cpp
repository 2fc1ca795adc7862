/* Every catalogue row of the fingerprint modules connects through
 * COSAPI_Connect to a simulated device of its device kind, and its bundle
 * holds the classes of its Core: here the Halbo rows on a simulated SCSI
 * disk, the serial rows on a pseudo-terminal, and the one row whose device
 * kind has no built-in transport on a device kind of the test's own. */
#include <gtest/gtest.h>

#include <cstring>

#include "COSAPI/COSAPI.h"
#include "COSAPI/DeviceAPI/WBFModuleFixture.h"
#include "COSAPI/DeviceIo/MassStorage.h"
#include "COSAPI/DeviceIo/massstorage/ScsiTestBed.h"
#include "CatalogueShapes.h"
#include "MOCRoad.h"
#include "SimDeviceKind.h"
#include "ModuleBeds.h"
#include "sim/fpmodule/FpSerialPump.h"
#include "sim/scsi/ScsiFpModule.h"
#include "sim/serial/LineClock.h"
#include "sim/serial/PtyDevice.h"

namespace {

using namespace devapitest;
using namespace moctest;

struct Row {
	_COSAPI_COSTYPE costype;
	const Shape &shape;
};

void connectEach(const std::vector<Row> &rows, const std::string &path, _cosDeviceContext *context)
{
	for (const Row &row : rows) {
		SCOPED_TRACE(testing::Message() << "device type " << row.costype);
		const _COSAPI_ENUM_ELEMENT e = element(row.costype, path);
		_COSAPIContext *connection = nullptr;
		ASSERT_EQ(COSAPI_Connect(&e, context, &connection), kOK);
		expectShape(connection, row.shape);
		EXPECT_EQ(COSAPI_DisConnect(connection, context), kOK);
	}
}

TEST(CatalogueRows, HalboRowsConnect)
{
	cosapi::test::FakeClock clock;
	cosapi::test::ScsiTestBed bed;
	cosapi::sim::ScsiDeviceSim disk("Krvn", "M431");
	cosapi::sim::ScsiFpModule scsi(disk);
	FpModuleSim sim(FpModuleSim::Link::Serial);
	FpDeviceModel model(sim);
	FpFingerModel fingers(sim, &model);
	cosapi::sim::ScsiSysfsDevice entry;
	entry.vendor = "Krvn    ";
	entry.device = &disk;
	bed.tree.add(entry);
	scsi.answerWith(sim);
	model.setIdentity(channelModule());
	FPModuleDevSettings::install(settingsFor(model));

	const auto found = cosapi::test::ScsiTestBed::enumerate(MassStorage_EnumDevice_HalboM431_Ex);
	ASSERT_EQ(found.paths.size(), 1u);
	connectEach({ { 33, kHalbo }, { 46, kHalboPure } }, found.paths[0], nullptr);
	FPModuleDevSettings::restoreDefaults();
}

TEST(CatalogueRows, SerialRowsConnect)
{
	fpbeds::SerialModuleBed module;
	cosapi::sim::PtyDevice &pty = module.pty;
	{
		cosapi::sim::FpSerialPump pump(module.sim, module.pty, &module.clock);
		_cosDeviceContext context = fpbeds::serialContext();
		connectEach({ { 20, kSerialMOC }, { 47, kSerialPure } }, pty.path(), &context);
	}
}

TEST(CatalogueRows, RowOnAKindWithoutTransportConnects)
{
	/* Device type 130 belongs to kind 88, which has no built-in transport. */
	facade_test::SimDeviceKind kind(88);
	ASSERT_EQ(kind.registered(), 0u);
	kind.setPaths({ "sim88-a" });
	connectEach({ { 130, kWBFMOHPure } }, "sim88-a", nullptr);
	EXPECT_TRUE(kind.openPaths().empty());
}

} /* namespace */
