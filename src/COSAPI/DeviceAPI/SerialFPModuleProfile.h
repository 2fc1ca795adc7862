/* How one family of serial fingerprint modules sends the shared device
 * commands: per command the exchange (the adapter's retrying one, or a
 * single write and read) and its time-out, and the few points where the
 * families behave differently. */
#ifndef COSAPI_DEVICEAPI_SERIALFPMODULEPROFILE_H
#define COSAPI_DEVICEAPI_SERIALFPMODULEPROFILE_H

#include <cstdint>

struct SerialFPModuleExchange {
	/* Retrying repeats on time-outs, cipher failures and module CRC errors. */
	bool retrying;
	/* 0: the caller's context as it is. */
	uint32_t timeoutMs;
};

struct SerialFPModuleProfile {
	SerialFPModuleExchange info;              /* 0xA1 */
	SerialFPModuleExchange moduleValue;       /* 0xB7 */
	SerialFPModuleExchange productAndVersion; /* 0xA7, 0xA9 */
	SerialFPModuleExchange format;            /* 0xB2 */
	SerialFPModuleExchange sign;              /* 0xB4 */
	SerialFPModuleExchange start;             /* 0xB1 */
	SerialFPModuleExchange setKey;            /* 0xB5 */
	SerialFPModuleExchange importKey;         /* 0xB0 */
	SerialFPModuleExchange clear;             /* 0xFE */
	SerialFPModuleExchange loader;            /* 0xFD, unless written only */
	SerialFPModuleExchange switchSerial;      /* 0xA0 */
	SerialFPModuleExchange writeSN;           /* 0xA2 */
	SerialFPModuleExchange calibrate;         /* 0xA5 */

	/* The module value pair comes from 0xB7; else fixed values. */
	bool moduleValueFromDevice;
	/* Record capacity and first index are fixed, not read from 0xA1. */
	bool fixedRecordInfo;
	/* A key for a module without wrapped session keys arms the channel
	 * locally instead of being ignored. */
	bool armWithoutSessionKey;
	/* 0xFD goes out on the active channel and no reply is read. */
	bool loaderWriteOnly;
	/* initdevice trains the module's line before the first command. */
	bool calibrateAtStart;
	/* 0xFE carries the 80-series erase block instead of the shared one. */
	bool moh80EraseBlock;

	static const SerialFPModuleProfile &moc();
	static const SerialFPModuleProfile &moh();
	static const SerialFPModuleProfile &moh80();
	static const SerialFPModuleProfile &mohg3();
};

#endif
