/* Fingerprint API of the Lumo fingerprint disk: the fingerprint-disk API
 * with every sector enciphered under the adapter's own key. */
#ifndef COSAPI_DISK_FPAPI_LUMODISK_H
#define COSAPI_DISK_FPAPI_LUMODISK_H

#include "COSAPI/CommandChannel/BaseAPIEx_Lumo.h"
#include "COSAPI/Disk/FPAPI_FPDiskBase.h"

class FPAPI_LumoDisk : public FPAPI_FPDiskBase
{
public:
	explicit FPAPI_LumoDisk(BaseAPIEx_Lumo *transport);
	~FPAPI_LumoDisk() override;
};

#endif
