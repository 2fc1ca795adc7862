#include "COSAPI/CommandChannel/BaseAPIEx_CCore.h"

#include "COSAPI/CommandChannel/CmdProtocal_CCore.h"
#include "COSAPI/CommandChannel/ProtocalParam_CCore.h"

BaseAPIEx_CCore::BaseAPIEx_CCore() = default;

BaseAPIEx_CCore::~BaseAPIEx_CCore() = default;
