/* The host template store's readers over arbitrary bytes. The first byte
 * picks the reader: 0 the record block as it comes out of decryption, 1 a
 * whole record file, 2 a record file sealed and tagged here around the
 * rest of the input (so that the block parser sees arbitrary plaintext
 * behind real ciphertext), 3 a whole sealed file. Any outcome but a crash,
 * a leak or an overrun is fine. */
#include <memory>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtilCrypto.h"
#include "COSAPI/HostStore/LocalStorage_MOH.h"
#include "FuzzInput.h"

namespace {

const uint8_t kKey[16] = { 0x4b, 0x56, 0x46, 0x55, 0x5a, 0x5a, 0x20, 0x72,
			   0x65, 0x63, 0x6f, 0x72, 0x64, 0x20, 0x6b, 0x31 };
const uint8_t kIv[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
const uint8_t kTagKey[32] = { 0x74, 0x61, 0x67, 0x20, 0x6b, 0x65, 0x79, 0x20, 3, 4, 5, 6, 7, 8, 9, 10,
			      11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26 };
constexpr uint64_t kSlot = 7;
const LocalStorage::SealKeys kKeys{ kKey, kTagKey };

/* A record file of slot kSlot around the given plaintext, built here (not
 * with the store's sealer) with a fixed IV: format word, IV, ciphertext,
 * then the tag over the format word and slot, the IV and the ciphertext. */
bool sealHere(const uint8_t *plain, size_t size, std::vector<uint8_t> &file)
{
	std::vector<uint8_t> cipher(size + 16);
	size_t produced = cipher.size();
	if (CommUtil_sm4_cbc(kKey, kIv, plain, size, cipher.data(), &produced, 1, 1) != 0)
		return false;
	const uint8_t bound[12] = { 2, 0, 0, 0, uint8_t(kSlot), 0, 0, 0, 0, 0, 0, 0 };
	std::vector<uint8_t> tagged{ 12, 0, 0, 0 };
	tagged.insert(tagged.end(), bound, bound + sizeof(bound));
	tagged.insert(tagged.end(), kIv, kIv + 16);
	tagged.insert(tagged.end(), cipher.begin(), cipher.begin() + produced);
	uint8_t tag[32];
	size_t tagLength = sizeof(tag);
	if (CommUtil_hmac_sha256(kTagKey, sizeof(kTagKey), tagged.data(), tagged.size(), tag,
				 &tagLength) != 0)
		return false;
	file.assign(bound, bound + 4);
	file.insert(file.end(), tagged.begin() + 16, tagged.end());
	file.insert(file.end(), tag, tag + sizeof(tag));
	return true;
}

} /* namespace */

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	const uint8_t mode = data[0];
	fuzzsupport::ExactCopy in(data + 1, size - 1);
	std::unique_ptr<MOHRecord> out;
	switch (mode % 4) {
	case 0:
		MOHRecord::parse(in.data(), in.size(), out);
		break;
	case 1:
		LocalStorage_MOH::decodeRecordFile(kKeys, kSlot, in.data(), in.size(), out);
		break;
	case 2: {
		std::vector<uint8_t> file;
		if (in.size() == 0 || !sealHere(in.data(), in.size(), file))
			break;
		fuzzsupport::ExactCopy exact(file.data(), file.size());
		LocalStorage_MOH::decodeRecordFile(kKeys, kSlot, exact.data(), exact.size(), out);
		/* Sealed for this slot: any other slot is refused. */
		std::unique_ptr<MOHRecord> moved;
		fuzzsupport::require(LocalStorage_MOH::decodeRecordFile(kKeys, kSlot + 1, exact.data(),
									exact.size(), moved) != COS_OK);
		break;
	}
	default: {
		std::vector<uint8_t> plain;
		if (LocalStorage::open(kKeys, nullptr, 0, in.data(), in.size(), plain) == COS_OK)
			fuzzsupport::require(plain.size() < in.size());
		break;
	}
	}
	if (out && out->templateLength())
		(void)out->templateData()[out->templateLength() - 1];
	return 0;
}
