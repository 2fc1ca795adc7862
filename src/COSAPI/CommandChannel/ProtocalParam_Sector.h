/* Framing record of the disk sector channel. The secure-disk and Lumo
 * records are this record under their family's name. The adapters set the
 * has-command flag of the record they are given per phase, so one record
 * must not serve two commands at once. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_SECTOR_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_SECTOR_H

#include <cstdint>

#include "COSAPI/CommandChannel/ProtocalParam.h"

class ProtocalParam_Sector : public ProtocalParam
{
public:
	ProtocalParam_Sector() = default;
	~ProtocalParam_Sector() override;

	ProtocalParam_Sector(const ProtocalParam_Sector &) = default;
	ProtocalParam_Sector &operator=(const ProtocalParam_Sector &) = default;

	/* Disk commands only: the data is the transfer as it is, no sector. */
	bool rawMode = false;
	/* Lumo family: the read asks for readLength bytes only when set. */
	bool hasReadLength = false;
	uint64_t readLength = 0;
	/* The SCSI command block in front of the data; not owned. */
	const unsigned char *commandBlock = nullptr;
	uint64_t commandBlockLength = 0;
	/* Set while the write phase is wrapped, clear for the read phase. */
	bool hasCommand = false;
};

#endif
