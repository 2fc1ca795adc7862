/*
 * The HID key defaults with the trailing extra read turned off.
 */
#include "COSAPI/CommandChannel/ProtocalParam_RV817.h"

ProtocalParam_RV817::ProtocalParam_RV817()
{
	extraRead = 0;
}

ProtocalParam_RV817::~ProtocalParam_RV817() = default;
