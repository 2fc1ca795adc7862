/* Sector channel adapter of the Lumo disks: the Lumo framing, sector key B,
 * and read phases of 512 bytes unless the record names its own length. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_LUMO_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_LUMO_H

#include "COSAPI/CommandChannel/BaseAPIEx_Sector.h"

class BaseAPIEx_Lumo : public BaseAPIEx_Sector
{
public:
	BaseAPIEx_Lumo();
	~BaseAPIEx_Lumo() override;
};

#endif
