/*
 * Builds the secure-disk adapter with secure-disk framing, a read length taken from the record,
 * one sector read by sendCommand, and sector key A.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_SafeDisk.h"

#include "COSAPI/CommandChannel/CmdProtocal_SafeDisk.h"
#include "COSAPI/CommandChannel/DiskSettings.h"

BaseAPIEx_SafeDisk::BaseAPIEx_SafeDisk()
	: BaseAPIEx_Sector(std::make_unique<CmdProtocal_SafeDisk>(), ReadRules{ false, true })
{
	const DiskSettings settings = DiskSettings::current();
	setSectorKey(settings.sectorKeyA.data(), settings.sectorKeyA.size());
}

BaseAPIEx_SafeDisk::~BaseAPIEx_SafeDisk() = default;
