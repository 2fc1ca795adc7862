/*
 * Default self-test bodies: each ignores its unnamed arguments and returns COS_NOT_SUPPORTED, so
 * only an overriding class gives an operation real behaviour.
 */
#include "COSAPI/API/TestAPI.h"

TestAPI::~TestAPI() = default;

COSRet TestAPI::testSM4(void *, void *, unsigned char)
{
	return COS_NOT_SUPPORTED;
}

COSRet TestAPI::testSM2(void *, void *, unsigned char *, size_t *)
{
	return COS_NOT_SUPPORTED;
}

COSRet TestAPI::checkDeviceValid(void *, void *)
{
	return COS_NOT_SUPPORTED;
}

COSRet TestAPI::writeIndexFile(void *, void *, unsigned char, uint16_t, unsigned char *)
{
	return COS_NOT_SUPPORTED;
}

COSRet TestAPI::getQuantumKeyUsage(void *, void *, unsigned char, uint32_t *)
{
	return COS_NOT_SUPPORTED;
}
