/* Sector channel adapter of the secure disks: the secure-disk framing,
 * sector key A, read phases of the record's read length, and one sector
 * for the answer of a framed command. */
#ifndef COSAPI_COMMANDCHANNEL_BASEAPIEX_SAFEDISK_H
#define COSAPI_COMMANDCHANNEL_BASEAPIEX_SAFEDISK_H

#include "COSAPI/CommandChannel/BaseAPIEx_Sector.h"

class BaseAPIEx_SafeDisk : public BaseAPIEx_Sector
{
public:
	BaseAPIEx_SafeDisk();
	~BaseAPIEx_SafeDisk() override;
};

#endif
