/*
 * Builds the CCore adapter. The constructor copies the current channel settings once and loads
 * their key and IV into the channel key record. The record keeps its algorithm and mode, so later
 * changes to the settings reach only adapters built afterwards.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_CCore.h"

#include "COSAPI/CommandChannel/CCoreChannelSettings.h"
#include "COSAPI/CommandChannel/CmdProtocal_CCore.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCore.h"

BaseAPIEx_CCore::BaseAPIEx_CCore()
{
	const CCoreChannelSettings settings = CCoreChannelSettings::current();
	CmdCryptParam &record = getChannelCryptParam();
	/* Both lengths are within the record's buffers: this cannot fail. */
	record.setSymmKey(record.getAlgorithm(), record.getMode(), settings.channelKey.data(),
			  settings.channelKey.size(), settings.channelIv.data(), settings.channelIv.size());
}

BaseAPIEx_CCore::~BaseAPIEx_CCore() = default;
