/* Per-call transfer controls. Only the wait flag is read, by the disk
 * adapters' read phase; every other adapter ignores the record. */
#ifndef COSAPI_COMMANDCHANNEL_CMDCONTROLPARAM_H
#define COSAPI_COMMANDCHANNEL_CMDCONTROLPARAM_H

#include <cstdint>

class CmdControlParam
{
public:
	/* 0: do not poll while the device answers idle. */
	uint8_t wait = 1;
};

#endif
