/* The operations of the match-on-host families besides device information:
 * which ones exist per class, the channel start without a drain read or a
 * time-out of its own, the boot-loader switch, firmware clear and raw
 * commands. */
#include <gtest/gtest.h>

#include <openssl/rand.h>

#include "MOHModuleFixture.h"

namespace
{

using namespace mohtest;

// Adds nothing to the shared fixture. Each test builds its own device API objects against the one
// adapter and simulator.
class MOHOperations : public MOHModule
{
};

// Copies the key bytes of the adapter's channel parameters, getKeyLength of them.
Bytes keyOf(BaseAPIEx_WBFKey &adapter)
{
	CmdCryptParam &r = adapter.getChannelCryptParam();
	return Bytes(r.getKey(), r.getKey() + r.getKeyLength());
}

// Copies the IV the same way. A channel that was never started gives an empty result, which the
// failure test relies on.
Bytes ivOf(BaseAPIEx_WBFKey &adapter)
{
	CmdCryptParam &r = adapter.getChannelCryptParam();
	return Bytes(r.getIv(), r.getIv() + r.getIvLength());
}

TEST_F(MOHOperations, LedAndAutosuspendAreNotTakenAnywhere)
{
	DevAPI_WBFMOHFPModule moh(&adapter, kCosType);
	DevAPI_WBFMOH96FPModulePure moh96(&adapter);
	DevAPI_WBFMOH160FPModule moh160(&adapter, kCosType);
	DevAPI_WBFMOHG3FPModule g3(&adapter, kCosType, 1, 2);
	DevAPI_WBFMOSFPModule mos(&adapter, kCosType);
	const size_t m = mark();
	// Counting raw transfers as well as commands shows that a refused call did no USB I/O of any
	// kind.
	const size_t t = sim.transfers().size();
	// All five classes are checked, full and pure alike.
	for (DevAPI *api : std::vector<DevAPI *> { &moh, &moh96, &moh160, &g3, &mos }) {
		EXPECT_EQ(api->controlLED(handle(), nullptr, 0, 1), COS_NOT_SUPPORTED);
		EXPECT_EQ(api->controlLED(handle(), nullptr, 0, 0), COS_NOT_SUPPORTED);
		EXPECT_EQ(api->setUSBSelectiveSuspend(handle(), nullptr, 800), COS_NOT_SUPPORTED);
	}
	EXPECT_EQ(commandsSince(m), std::vector<uint8_t> {});
	EXPECT_EQ(sim.transfers().size(), t);
}

TEST_F(MOHOperations, PureClassesHaveNoChannelOperations)
{
	DevAPI_WBFMOHFPModulePure moh(&adapter);
	DevAPI_WBFMOHG3FPModulePure g3(&adapter, 1, 2);
	const Bytes key(16, 0x5A);
	unsigned char out[64];
	size_t outLength = sizeof(out);
	const size_t m = mark();
	for (DevAPI *api : std::vector<DevAPI *> { &moh, &g3 }) {
		// initdevice succeeds on the pure classes, yet none of the channel operations after it are
		// offered.
		EXPECT_EQ(init(*api), COS_OK);
		EXPECT_EQ(api->setCommCryptKey(handle(), nullptr, key.data(), key.size()),
			  COS_NOT_SUPPORTED);
		EXPECT_EQ(api->importCommCryptKey(handle(), nullptr, key.data(), key.size()),
			  COS_NOT_SUPPORTED);
		EXPECT_EQ(api->signWithSM2(handle(), nullptr, key.data(), key.size(), out,
					   &outLength),
			  COS_NOT_SUPPORTED);
		EXPECT_EQ(api->formatDevice(handle(), nullptr, 0, nullptr, 0), COS_NOT_SUPPORTED);
	}
	EXPECT_EQ(commandsSince(m), std::vector<uint8_t> {});
	// A null feature on the adapter shows that pure initdevice left no channel description there,
	// unlike the full class in the next test.
	EXPECT_EQ(adapter.getFeature(), nullptr);

	/* The subclass has no format either. */
	DevAPI_WBFMOHFPModule full(&adapter, kCosType);
	EXPECT_EQ(full.formatDevice(handle(), nullptr, 0, nullptr, 0), COS_NOT_SUPPORTED);
	// The model counts no format, so the refusal happened before any command.
	EXPECT_EQ(model.state().formats, 0u);
}

TEST_F(MOHOperations, InitdeviceStartsThePlainChannelWithTheCallersContext)
{
	DevAPI_WBFMOH160FPModule api(&adapter, kCosType);
	_cosDeviceContext ctx;
	std::memset(&ctx, 0, sizeof(ctx));
	ctx.hasTimeout = 1;
	ctx.timeout = 300;
	// This copy is compared byte for byte after initdevice, to show the caller's context was not
	// altered.
	const _cosDeviceContext before = ctx;
	// sizeof counts the trailing zero, so all 10 bytes of the path are passed.
	const char path[] = "fpsim:moh";
	ASSERT_EQ(api.initdevice(handle(), &ctx, reinterpret_cast<const unsigned char *>(path),
				 sizeof(path)),
		  COS_OK);

	/* No drain read: write, read, write, read, all with the caller's 300 ms. */
	const auto transfers = sim.transfers();
	ASSERT_EQ(transfers.size(), 4u);
	for (size_t i = 0; i < transfers.size(); ++i) {
		// The modes alternate 1, 2, 1, 2: even transfers are writes and odd ones reads, matching
		// two request–reply pairs.
		EXPECT_EQ(transfers[i].mode, i % 2 ? 2u : 1u);
		EXPECT_EQ(transfers[i].timeoutMs, 300u);
	}
	const auto requests = sim.requests();
	ASSERT_EQ(requests.size(), 2u);
	// Channel start is 0xA1 then 0xB1, both plain, because no key is armed yet.
	EXPECT_EQ(requests[0].body, hex("A1"));
	EXPECT_EQ(requests[1].body, hex("B1"));
	EXPECT_FALSE(requests[0].encrypted);
	EXPECT_FALSE(requests[1].encrypted);
	EXPECT_EQ(std::memcmp(&ctx, &before, sizeof(ctx)), 0);

	// After the start the adapter holds the module's IV and SM4-CBC parameters. No active
	// parameter is set, so traffic stays plain until setCommCryptKey.
	EXPECT_EQ(ivOf(adapter), model.state().iv);
	EXPECT_EQ(adapter.getChannelCryptParam().getAlgorithm(), CMDCRYPT_ALG_SM4);
	EXPECT_EQ(adapter.getChannelCryptParam().getMode(), CMDCRYPT_MODE_CBC);
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
	ASSERT_NE(adapter.getFeature(), nullptr);
	// The feature installed by initdevice marks communication encryption as supported.
	EXPECT_TRUE(adapter.getFeature()->supportCommCrypt);
}

TEST_F(MOHOperations, InitdeviceFailures)
{
	DevAPI_WBFMOHFPModule api(&adapter, kCosType);
	// A refused 0xA1 stops initdevice before any feature is installed.
	sim.script(0xA1, { FpReply::withStatus(0xFC) });
	EXPECT_EQ(init(api), COS_COMMAND_INVALID);
	EXPECT_EQ(adapter.getFeature(), nullptr);
	// The 0xA1 script was used up, so 0xA1 now passes and only 0xB1 is refused. The channel IV
	// stays empty.
	sim.script(0xB1, { FpReply::withStatus(0xFC) });
	EXPECT_EQ(init(api), COS_COMMAND_INVALID);
	EXPECT_EQ(ivOf(adapter), Bytes());

	DevAPI_WBFMOHFPModule orphan(nullptr, kCosType);
	// An API built on a null adapter fails with COS_BASEAPI_INVALID.
	EXPECT_EQ(init(orphan), COS_BASEAPI_INVALID);
}

TEST_F(MOHOperations, SubclassesArmSignAndImportAsTheMatchOnChipModule)
{
	DevAPI_WBFMOHG3FPModule api(&adapter, kCosType, 5, 5);
	ASSERT_EQ(init(api), COS_OK);
	Bytes key(16);
	// RAND_bytes returns 1 on success.
	ASSERT_EQ(RAND_bytes(key.data(), 16), 1);
	size_t m = mark();
	ASSERT_EQ(api.setCommCryptKey(handle(), nullptr, key.data(), key.size()), COS_OK);
	// Setting the key sends 0xB5 only. The model, the adapter's channel key and the active
	// parameter then all agree on the key.
	EXPECT_EQ(commandsSince(m), (std::vector<uint8_t> { 0xB5 }));
	ASSERT_TRUE(model.state().key.has_value());
	EXPECT_EQ(*model.state().key, key);
	EXPECT_EQ(keyOf(adapter), key);
	EXPECT_EQ(adapter.getActiveCryptParam(), &adapter.getChannelCryptParam());

	/* Signing goes over the armed channel; the model signs digests. */
	const Bytes digest(32, 0x3C);
	unsigned char sig[64];
	size_t sigLength = sizeof(sig);
	ASSERT_EQ(api.signWithSM2(handle(), nullptr, digest.data(), digest.size(), sig, &sigLength),
		  COS_OK);
	EXPECT_EQ(sigLength, 64u);
	// The signature is 64 bytes. The last request was encrypted, and the model received the
	// 32-byte digest itself.
	EXPECT_TRUE(sim.requests().back().encrypted);
	EXPECT_EQ(model.state().signedMessages.back(), digest);

	/* Import goes plain and leaves the channel armed. */
	const Bytes blob = hex("01 02 03");
	ASSERT_EQ(api.importCommCryptKey(handle(), nullptr, blob.data(), blob.size()), COS_OK);
	// The import request goes plain, but the channel stays armed for the commands that follow.
	EXPECT_FALSE(sim.requests().back().encrypted);
	EXPECT_EQ(model.state().imported, blob);
	EXPECT_EQ(adapter.getActiveCryptParam(), &adapter.getChannelCryptParam());

	/* The loader switch goes plain on the armed channel too. */
	ASSERT_EQ(api.toLoader(handle(), nullptr, 0ul, 0ul, 1), COS_OK);
	// The loader switch is 0xFD, sent plain even though the channel is armed.
	EXPECT_EQ(sim.requests().back().command, 0xFD);
	EXPECT_FALSE(sim.requests().back().encrypted);

	/* No key: plain again. */
	ASSERT_EQ(api.setCommCryptKey(handle(), nullptr, nullptr, 0), COS_OK);
	// A null key of length 0 clears the active parameter, so later traffic is plain.
	EXPECT_EQ(adapter.getActiveCryptParam(), nullptr);
	EXPECT_TRUE(sim.protocolErrors().empty());
}

TEST_F(MOHOperations, LoaderSwitch)
{
	// takesV2 is true only for the G3 row, the one class that accepts loader version 3.
	struct Row {
		const char *name;
		std::unique_ptr<DevAPI> api;
		bool takesV2;
	};
	std::vector<Row> rows;
	rows.push_back({ "MOH", std::make_unique<DevAPI_WBFMOHFPModulePure>(&adapter), false });
	rows.push_back(
		{ "MOH96", std::make_unique<DevAPI_WBFMOH96FPModule>(&adapter, kCosType), false });
	rows.push_back(
		{ "MOH160", std::make_unique<DevAPI_WBFMOH160FPModulePure>(&adapter), false });
	rows.push_back(
		{ "MOHG3", std::make_unique<DevAPI_WBFMOHG3FPModulePure>(&adapter, 1, 1), true });
	rows.push_back(
		{ "MOS", std::make_unique<DevAPI_WBFMOSFPModule>(&adapter, kCosType), false });
	for (Row &row : rows) {
		SCOPED_TRACE(row.name);
		DevAPI &api = *row.api;
		size_t m = mark();
		ASSERT_EQ(api.toLoader(handle(), nullptr, 0ul, 0ul, 1), COS_OK);
		// Version 1 sends 0xFD followed by the fixture's first set of loader arguments.
		EXPECT_EQ(sim.requests().back().body, hex("FD 11 22 33 44"));
		EXPECT_FALSE(sim.requests().back().encrypted);
		EXPECT_EQ(model.state().loaderVersion, 1);

		m = mark();
		if (row.takesV2) {
			// On G3, version 3 sends the second argument set and the model records loader version
			// 2.
			ASSERT_EQ(api.toLoader(handle(), nullptr, 0ul, 0ul, 3), COS_OK);
			EXPECT_EQ(sim.requests().back().body, hex("FD 55 66 77 88"));
			EXPECT_EQ(model.state().loaderVersion, 2);
		} else {
			// The other classes refuse version 3 before any command.
			EXPECT_EQ(api.toLoader(handle(), nullptr, 0ul, 0ul, 3), COS_ARGUMENTBAD);
			EXPECT_EQ(commandsSince(m), std::vector<uint8_t> {});
		}
		m = mark();
		// Versions 2 and 0 are refused by every class, without I/O.
		EXPECT_EQ(api.toLoader(handle(), nullptr, 0ul, 0ul, 2), COS_ARGUMENTBAD);
		EXPECT_EQ(api.toLoader(handle(), nullptr, 0ul, 0ul, 0), COS_ARGUMENTBAD);
		EXPECT_EQ(commandsSince(m), std::vector<uint8_t> {});

		/* These modules answer before resetting: silence is a failure. */
		model.setResetOnLoaderSwitch(true);
		// When the module resets instead of answering, the call fails with COS_COMMUNICATE_FAIL.
		EXPECT_EQ(api.toLoader(handle(), nullptr, 0ul, 0ul, 1), COS_COMMUNICATE_FAIL);
		model.setResetOnLoaderSwitch(false);

		/* A refused switch is the module's status. */
		sim.script(0xFD, { FpReply::withStatus(0xFC) });
		// Status 0xFC on 0xFD comes back as COS_COMMAND_INVALID.
		EXPECT_EQ(api.toLoader(handle(), nullptr, 0ul, 0ul, 1), COS_COMMAND_INVALID);
	}
	DevAPI_WBFMOHFPModulePure moh(&adapter);
	// Calling the v2 loader entry directly on plain MOH is refused as a bad argument.
	EXPECT_EQ(moh.fpModuleToLoader_v2(handle(), nullptr), COS_ARGUMENTBAD);
}

TEST_F(MOHOperations, ClearCosSendsTheEraseBlockOverTheActiveChannel)
{
	DevAPI_WBFMOHFPModule api(&adapter, kCosType);
	ASSERT_EQ(init(api), COS_OK);
	const Bytes key(16, 0x21);
	ASSERT_EQ(api.setCommCryptKey(handle(), nullptr, key.data(), key.size()), COS_OK);
	// clearCOS runs after the key is armed, so the erase request is checked to be encrypted.
	ASSERT_EQ(api.clearCOS(handle(), nullptr), COS_OK);
	EXPECT_TRUE(model.state().firmwareCleared);
	EXPECT_TRUE(sim.requests().back().encrypted);
	// The erase request is 0xFE followed by the fixture's erase-authorisation block, unchanged.
	EXPECT_EQ(sim.requests().back().body, cat(hex("FE"), testEraseBlock()));
}

TEST_F(MOHOperations, RawCommandsRefuseMissingArgumentsPerFamily)
{
	DevAPI_WBFMOHFPModule moh(&adapter, kCosType);
	DevAPI_WBFMOSFPModulePure mosPure(&adapter, kCosType);
	DevAPI_WBFMOSFPModule mos(&adapter, kCosType);
	// The simulator takes this frame's command to be 0xB7, as the check at the end shows.
	const Bytes frame = hex("EF01FFFF 00 00 0001 B7");
	size_t outLength = 0;
	const size_t m = mark();
	/* Through the slots the library calls. */
	DevAPI &mohSlot = moh;
	// Through the base-class slot, plain MOH gives COS_BASEAPI_INVALID for both raw calls, even
	// for sendCommandEx with a complete frame.
	EXPECT_EQ(mohSlot.sendCommand(handle(), nullptr,
				      static_cast<const unsigned char *>(nullptr), size_t { 4 },
				      static_cast<unsigned char *>(nullptr), &outLength),
		  COS_BASEAPI_INVALID);
	EXPECT_EQ(mohSlot.sendCommandEx(handle(), nullptr, 1, frame.data(), frame.size(),
					static_cast<unsigned char *>(nullptr),
					static_cast<size_t *>(nullptr)),
		  COS_BASEAPI_INVALID);
	// The full MOS class is viewed as the pure class, so both go through the same code path.
	for (DevAPI_WBFMOSFPModulePure *api :
	     { &mosPure, static_cast<DevAPI_WBFMOSFPModulePure *>(&mos) }) {
		DevAPI &slot = *api;
		// A null input is refused with COS_ARGUMENTBAD.
		EXPECT_EQ(slot.sendCommand(
				  handle(), nullptr, static_cast<const unsigned char *>(nullptr),
				  size_t { 4 }, static_cast<unsigned char *>(nullptr), &outLength),
			  COS_ARGUMENTBAD);
		// A null length pointer is refused as well, even with a valid frame.
		EXPECT_EQ(slot.sendCommand(handle(), nullptr, frame.data(), frame.size(),
					   static_cast<unsigned char *>(nullptr),
					   static_cast<size_t *>(nullptr)),
			  COS_ARGUMENTBAD);
		EXPECT_EQ(slot.sendCommandEx(
				  handle(), nullptr, 2, static_cast<const unsigned char *>(nullptr),
				  size_t { 4 }, static_cast<unsigned char *>(nullptr), &outLength),
			  COS_ARGUMENTBAD);
		// Calling directly on the class type gives the same refusal as the base-class slot.
		EXPECT_EQ(api->sendCommand(handle(), nullptr, nullptr, 4, nullptr, &outLength),
			  COS_ARGUMENTBAD);
	}
	EXPECT_EQ(commandsSince(m), std::vector<uint8_t> {});

	/* With arguments the frame goes out plain and the reply comes back. */
	DevAPI &slot = mos;
	outLength = 0;
	// A null output buffer with a length pointer is accepted. The frame is sent and a non-zero
	// length comes back.
	ASSERT_EQ(slot.sendCommand(handle(), nullptr, frame.data(), frame.size(),
				   static_cast<unsigned char *>(nullptr), &outLength),
		  COS_OK);
	EXPECT_GT(outLength, 0u);
	EXPECT_EQ(sim.requests().back().command, 0xB7);
	// MOS does not support sendCommandEx with value 7.
	EXPECT_EQ(slot.sendCommandEx(handle(), nullptr, 7, frame.data(), frame.size(),
				     static_cast<unsigned char *>(nullptr), &outLength),
		  COS_NOT_SUPPORTED);
}

} /* namespace */
