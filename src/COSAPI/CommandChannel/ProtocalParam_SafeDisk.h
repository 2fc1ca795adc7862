/* The sector channel record of the secure-disk adapter. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_SAFEDISK_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_SAFEDISK_H

#include "COSAPI/CommandChannel/ProtocalParam_Sector.h"

/* Adds no fields. Raw mode, read length, the borrowed command block and the has-command flag all
   come from the sector base, so one record still serves one command at a time. */
class ProtocalParam_SafeDisk : public ProtocalParam_Sector
{
public:
	ProtocalParam_SafeDisk() = default;
	~ProtocalParam_SafeDisk() override;

	ProtocalParam_SafeDisk(const ProtocalParam_SafeDisk &) = default;
	ProtocalParam_SafeDisk &operator=(const ProtocalParam_SafeDisk &) = default;
};

#endif
