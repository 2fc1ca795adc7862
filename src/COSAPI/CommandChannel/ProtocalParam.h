/* Root of the per-call framing records; each family's framing takes its own
 * record through a ProtocalParam* and refuses any other kind. */
#ifndef COSAPI_COMMANDCHANNEL_PROTOCALPARAM_H
#define COSAPI_COMMANDCHANNEL_PROTOCALPARAM_H

class ProtocalParam
{
public:
	ProtocalParam() = default;
	virtual ~ProtocalParam();

	ProtocalParam(const ProtocalParam &) = default;
	ProtocalParam &operator=(const ProtocalParam &) = default;
};

#endif
