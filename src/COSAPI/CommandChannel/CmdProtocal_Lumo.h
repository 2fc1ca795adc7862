/* The sector framing of the Lumo-family and fingerprint disks: disk
 * commands, APDUs and raw streams; no ready APDUs. */
#ifndef COSAPI_COMMANDCHANNEL_CMDPROTOCAL_LUMO_H
#define COSAPI_COMMANDCHANNEL_CMDPROTOCAL_LUMO_H

#include "COSAPI/CommandChannel/CmdProtocal_Sector.h"

class CmdProtocal_Lumo : public CmdProtocal_Sector
{
public:
	CmdProtocal_Lumo();
	~CmdProtocal_Lumo() override;
};

#endif
