/* The sector channel record of the Lumo-family adapters. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_LUMO_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_LUMO_H

#include "COSAPI/CommandChannel/ProtocalParam_Sector.h"

/* Adds no fields, so all state, including the per-phase has-command flag, lives in the sector base
   and the one-command-at-a-time rule still holds. */
class ProtocalParam_Lumo : public ProtocalParam_Sector
{
public:
	ProtocalParam_Lumo() = default;
	~ProtocalParam_Lumo() override;

	ProtocalParam_Lumo(const ProtocalParam_Lumo &) = default;
	ProtocalParam_Lumo &operator=(const ProtocalParam_Lumo &) = default;
};

#endif
