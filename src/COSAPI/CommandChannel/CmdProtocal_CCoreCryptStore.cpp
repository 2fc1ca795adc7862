/*
 * Refuses every command set in both directions without touching any buffer, telling a null set
 * apart from a real one only by the status it returns.
 */
#include "COSAPI/CommandChannel/CmdProtocal_CCoreCryptStore.h"

CmdProtocal_CCoreCryptStore::~CmdProtocal_CCoreCryptStore() = default;

COSRet CmdProtocal_CCoreCryptStore::wrapCmd(const CmdCryptParam *, ProtocalParam *,
					    const CmdSet *request, unsigned char *, size_t *)
{
	return request ? COS_CMDSET_NOT_SUPPORT : COS_ARGUMENTBAD;
}

COSRet CmdProtocal_CCoreCryptStore::unwrapCmd(const CmdCryptParam *, ProtocalParam *,
					      const unsigned char *, size_t, CmdSet *reply)
{
	return reply ? COS_CMDSET_NOT_SUPPORT : COS_ARGUMENTBAD;
}
