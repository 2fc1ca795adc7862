/*
 * Only construction and destruction live here. The exchange itself comes from OneExchangeAdapter
 * over the Bluetooth framing.
 */
#include "COSAPI/CommandChannel/BaseAPIEx_Bluetooth.h"

#include "COSAPI/CommandChannel/CmdProtocal_Bluetooth.h"
#include "COSAPI/CommandChannel/ProtocalParam_Bluetooth.h"

BaseAPIEx_Bluetooth::BaseAPIEx_Bluetooth() = default;

BaseAPIEx_Bluetooth::~BaseAPIEx_Bluetooth() = default;
