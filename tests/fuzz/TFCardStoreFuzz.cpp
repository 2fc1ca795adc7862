/* What the TF card's key and certificate store makes of the card's replies:
 * key identifiers and states, tagged public keys, the identity with its
 * digits, the free space, work-key results gathered over chunks and
 * certificates read in chunks. Input: a selector byte (which operation),
 * then the card's replies, each a length byte and its bytes. */
#include <vector>

#include "COSAPI/CommandChannel/BaseAPIEx_CCore.h"
#include "COSAPI/DeviceAPI/TFCard/NRTBAPI_CCoreTF.h"
#include "FakeUsbTransport.h"
#include "FuzzInput.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static BaseAPIEx_CCore adapter;
	DevHandle *device = FakeUsbTransport::device();
	require(device != nullptr);

	Splitter split(data, size);
	const uint8_t selector = split.byte();
	const FakeUsbTransport::Feed feed(split, FakeUsbTransport::Mode::Transfers);
	NRTBAPI_CCoreTF api(&adapter);
	static const unsigned char id[13] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13 };
	static const std::vector<unsigned char> plain(9000, 0x5A);
	std::vector<unsigned char> out(selector & 0x80 ? 16 : 70000);
	uint32_t length = static_cast<uint32_t>(out.size());
	unsigned char loaded[2];
	uint32_t space = 0;
	COSRet ret = COS_OK;
	switch (selector % 10) {
	case 0:
		ret = api.getKeyID(device, nullptr, 1, out.data(), &length);
		break;
	case 1:
		ret = api.keyLoaded(device, nullptr, 2, loaded);
		break;
	case 2:
		ret = api.exportPubKey(device, nullptr, 3, out.data(), &length);
		break;
	case 3:
		ret = api.whoAmI(device, nullptr, out.data(), &length);
		break;
	case 4:
		ret = api.getFlashID(device, nullptr, out.data(), &length);
		break;
	case 5:
		ret = api.getFreeSpaceSize(device, nullptr, &space);
		break;
	case 6:
		ret = api.encryptWithWorkKey(device, nullptr, plain.data(),
					     static_cast<uint32_t>(plain.size()), id, out.data(),
					     &length);
		break;
	case 7:
		ret = api.readCert(device, nullptr, 7, out.data(), &length);
		break;
	case 8:
		ret = api.destroySEKey(device, nullptr);
		break;
	default:
		ret = api.writeCert(device, nullptr, 7, plain.data(),
				    static_cast<uint32_t>(plain.size()));
		break;
	}
	/* Whatever was handed out fits the buffer it was handed into. */
	if (ret == COS_OK && selector % 10 != 1 && selector % 10 != 5 && selector % 10 < 8)
		require(length <= out.size());
	return 0;
}
