/* The device-command side of a fingerprint module, for tests: answers the
 * information, channel, LED, format, sign, boot-loader switch and firmware
 * clear commands (and the UART modules' line speed, serial number and line
 * calibration) the way a module does, on top of an FpModuleSim (it is
 * the simulator's handler; scripted replies still come first).
 *
 *   FpModuleSim sim(FpModuleSim::Link::Usb);
 *   FpDeviceModel module(sim);        // fresh SM2 key pair
 *   module.setIdentity(...);          // what 0xA1, 0xA7, 0xA9, 0xB7, 0xFC report
 *   ... host starts the channel (0xB1: a random IV), sends a wrapped key
 *   (0xB5: decrypted with the module's private key) ...
 *   module.state().key                // the key the module agreed
 *
 * After 0xB1 and 0xB5 the simulator decrypts requests and encrypts replies
 * with the IV and key the module agreed, as a module does. */
#ifndef TESTS_SIM_FPMODULE_FPDEVICEMODEL_H
#define TESTS_SIM_FPMODULE_FPDEVICEMODEL_H

#include <mutex>
#include <optional>
#include <vector>

#include "sim/fpmodule/FpModuleSim.h"
#include "sim/fpmodule/FpSimSm2.h"

namespace cosapi {
namespace sim {

class FpDeviceModel
{
public:
	/* Status bytes the module answers refusals with. */
	static constexpr uint8_t kStatusRefused = 0xFC;   /* unknown command or bad argument */
	static constexpr uint8_t kStatusKeyRejected = 0xE2;

	struct Identity {
		Bytes feature = { 0x00, 0x00, 0x00, 0x0C }; /* 0xA1 bytes 0-3 as sent */
		uint8_t recordCapacity = 0x64;
		uint8_t firstRecordIndex = 0x02;
		Bytes serial = Bytes(32, 0x30);              /* 0xA1 bytes 6-37 */
		Bytes infoTail;                              /* 0xA1 bytes after 37 */
		Bytes productBlock = Bytes(64, 0x00);        /* 0xA7 */
		Bytes firmwareVersion;                       /* 0xA9 */
		Bytes chipId;                                /* 0xFC */
		uint8_t moduleValue = 0x00;                  /* 0xB7 */
	};

	struct State {
		Bytes iv;                   /* from the last 0xB1 */
		std::optional<Bytes> key;   /* from the last accepted 0xB5 */
		size_t keyOffers = 0;       /* 0xB5 requests */
		bool ledOn = false;
		size_t ledSwitches = 0;
		size_t formats = 0;
		int loaderVersion = 0;      /* 1 or 2 once switched */
		bool firmwareCleared = false;
		Bytes imported;             /* the last 0xB0 data */
		std::vector<Bytes> signedMessages;
		/* UART modules */
		int baudIndex = -1;         /* from the last accepted 0xA0 */
		Bytes writtenSerial;        /* the last 0xA2 data */
		size_t calibrations = 0;    /* 0xA5 requests with the training pattern */
	};

	/* Becomes sim's handler; sim must outlive the model. */
	explicit FpDeviceModel(FpModuleSim &sim);
	~FpDeviceModel();

	FpDeviceModel(const FpDeviceModel &) = delete;
	FpDeviceModel &operator=(const FpDeviceModel &) = delete;

	void setIdentity(const Identity &identity);
	/* The 0xFD arguments of version 1 and 2, and the 0xFE block, that the
	 * module acts on; anything else is refused. None until set. */
	void setLoaderArguments(const Bytes &v1, const Bytes &v2);
	void setEraseAuthorization(const Bytes &block);
	/* Answer the loader switch by dropping off the bus instead of replying. */
	void setResetOnLoaderSwitch(bool reset);
	/* 0xB4 signs its 32 data bytes as the digest itself (a sensor-only
	 * module answering a challenge) instead of hashing them with the user id. */
	void setSignDigests(bool digests);

	const FpSimSm2 &keyPair() const { return keyPair_; }
	State state() const;

	/* The model's answer to one request (a model in front of it hands on
	 * what it does not take). */
	FpReply answer(const FpRequest &request);

private:

	FpModuleSim &sim_;
	FpSimSm2 keyPair_;
	mutable std::mutex mutex_;
	Identity identity_;
	Bytes loaderV1_;
	Bytes loaderV2_;
	Bytes eraseAuthorization_;
	bool resetOnLoaderSwitch_ = false;
	bool signDigests_ = false;
	State state_;
};

} /* namespace sim */
} /* namespace cosapi */

#endif
