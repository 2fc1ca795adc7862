/* The sector framing of the secure disks: disk commands, APDUs (ready ones
 * too) and raw streams. */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_SAFEDISK_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_SAFEDISK_H

#include "COSAPI/CommandChannel/CmdProtocal_Sector.h"

class CmdProtocal_SafeDisk : public CmdProtocal_Sector
{
public:
	CmdProtocal_SafeDisk();
	~CmdProtocal_SafeDisk() override;
};

#endif
