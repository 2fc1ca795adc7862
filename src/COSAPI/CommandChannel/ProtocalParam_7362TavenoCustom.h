/* The Taveno framing record of the index-file download; same fields. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_7362TAVENOCUSTOM_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_7362TAVENOCUSTOM_H

#include "COSAPI/CommandChannel/ProtocalParam_7362Taveno.h"

class ProtocalParam_7362TavenoCustom : public ProtocalParam_7362Taveno
{
public:
	ProtocalParam_7362TavenoCustom() = default;
	~ProtocalParam_7362TavenoCustom() override;
};

#endif
