/*
 * The Lumo base constructor loads sector key B first; this constructor then overwrites it with key
 * A.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_LumoKV.h"

#include "COSAPI/CommandChannel/DiskSettings.h"

BaseAPIEx_LumoKV::BaseAPIEx_LumoKV()
{
	const DiskSettings settings = DiskSettings::current();
	setSectorKey(settings.sectorKeyA.data(), settings.sectorKeyA.size());
}

BaseAPIEx_LumoKV::~BaseAPIEx_LumoKV() = default;
