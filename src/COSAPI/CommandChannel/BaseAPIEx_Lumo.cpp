/*
 * Builds the Lumo sector adapter with Lumo framing and a read length honoured only when the record
 * flags it, then loads sector key B.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_Lumo.h"

#include "COSAPI/CommandChannel/CmdProtocal_Lumo.h"
#include "COSAPI/CommandChannel/DiskSettings.h"

BaseAPIEx_Lumo::BaseAPIEx_Lumo()
	: BaseAPIEx_Sector(std::make_unique<CmdProtocal_Lumo>(), ReadRules{ true, false })
{
	const DiskSettings settings = DiskSettings::current();
	setSectorKey(settings.sectorKeyB.data(), settings.sectorKeyB.size());
}

BaseAPIEx_Lumo::~BaseAPIEx_Lumo() = default;
