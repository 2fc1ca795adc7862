/* The host template store's readers over arbitrary bytes. The first byte
 * picks the reader: 0 the record block as it comes out of decryption, 1 a
 * whole record file, 2 a record file sealed here around the rest of the
 * input (so that the block parser sees arbitrary plaintext behind real
 * ciphertext). Any outcome but a crash, a leak or an overrun is fine. */
#include <memory>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/HostStore/LocalStorage_MOH.h"
#include "FuzzInput.h"

namespace {

const uint8_t kKey[16] = { 0x4b, 0x56, 0x46, 0x55, 0x5a, 0x5a, 0x20, 0x72,
			   0x65, 0x63, 0x6f, 0x72, 0x64, 0x20, 0x6b, 0x31 };
const uint8_t kIv[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };

} /* namespace */

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	const uint8_t mode = data[0];
	fuzzsupport::ExactCopy in(data + 1, size - 1);
	std::unique_ptr<MOHRecord> out;
	switch (mode % 3) {
	case 0:
		MOHRecord::parse(in.data(), in.size(), out);
		break;
	case 1:
		LocalStorage_MOH::decodeRecordFile(kKey, in.data(), in.size(), out);
		break;
	default: {
		if (in.size() == 0)
			break;
		std::vector<uint8_t> file{ 2, 0, 0, 0 };
		file.insert(file.end(), kIv, kIv + 16);
		std::vector<uint8_t> sealed(in.size() + 16);
		size_t produced = sealed.size();
		if (CommUtil_sm4_cbc(kKey, kIv, in.data(), in.size(), sealed.data(), &produced, 1, 1) != 0)
			break;
		file.insert(file.end(), sealed.begin(), sealed.begin() + produced);
		fuzzsupport::ExactCopy exact(file.data(), file.size());
		LocalStorage_MOH::decodeRecordFile(kKey, exact.data(), exact.size(), out);
		break;
	}
	}
	if (out && out->templateLength())
		(void)out->templateData()[out->templateLength() - 1];
	return 0;
}
