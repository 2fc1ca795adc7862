/* Test API of the Taveno device: the index-file download in fixed-size
 * records and the usage figure of one of its quantum keys. */
#ifndef COSAPI_TAVENO_TESTAPI_7362TAVENO_H
#define COSAPI_TAVENO_TESTAPI_7362TAVENO_H

#include <memory>

#include "COSAPI/API/TestAPI.h"

class BaseAPIEx_7362Taveno;

class TestAPI_7362Taveno : public TestAPI
{
public:
	/* The transport is borrowed and may be null. */
	explicit TestAPI_7362Taveno(BaseAPIEx_7362Taveno *transport);
	~TestAPI_7362Taveno() override;

	/* Sends `count` records of 8,194 bytes from `records`, three packets
	 * each, numbering blocks from fileNumber * count (16-bit). A file
	 * number of 128 or more is ARGUMENTBAD; the first failed packet ends
	 * the download. */
	COSRet writeIndexFile(void *handle, void *context, unsigned char fileNumber,
			      uint16_t count, unsigned char *records) override;
	/* The figure is reply bytes 4 to 7, big-endian; a reply of fewer than
	 * 8 bytes is RECEIVE_DATA_INVALID. */
	COSRet getQuantumKeyUsage(void *handle, void *context, unsigned char keyIndex,
				  uint32_t *usage) override;

private:
	BaseAPIEx_7362Taveno *transport_;
	std::unique_ptr<unsigned char> presence_;
};

#endif
