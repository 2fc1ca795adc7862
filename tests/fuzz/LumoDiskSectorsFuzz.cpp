/* The sectors and images the Lumo-family disks are read from: the first
 * byte picks the reader (Lumo partition table, disk information, version
 * text, module firmware image), the rest is its input. Entries never read
 * past the sector, and the blocks of an accepted image tile it exactly,
 * each small enough for one stream sector. */
#include <vector>

#include "COSAPI/Disk/LumoDiskSectors.h"
#include "FuzzInput.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (!size)
		return 0;
	const uint8_t which = data[0] % 4;
	const ExactCopy in(data + 1, size - 1);
	const LumoDiskSectors::Bytes bytes(in.data(), in.data() + in.size());
	switch (which) {
	case 0: {
		std::vector<_LumoUSBDevLunInfo> entries;
		if (LumoDiskSectors::parseTable(bytes, entries) == COS_OK)
			require(8 + 28 * entries.size() <= bytes.size());
		break;
	}
	case 1: {
		_Lumo_DiskInfo info;
		if (LumoDiskSectors::parseDiskInfo(bytes, info) == COS_OK)
			require(bytes.size() >= 48 && info.firstText[8] == '\0' &&
				info.secondText[16] == '\0' && info.thirdText[20] == '\0');
		break;
	}
	case 2: {
		unsigned char word[4];
		if (LumoDiskSectors::parseVersion(bytes, word) == COS_OK)
			require(word[0] <= 9 && word[1] == 0 && word[2] <= 9 && word[3] <= 9);
		break;
	}
	default: {
		std::vector<LumoDiskSectors::ImageBlock> blocks;
		if (LumoDiskSectors::scanImage(in.data(), in.size(), blocks) != COS_OK)
			break;
		size_t at = 0;
		for (const auto &block : blocks) {
			require(block.offset == at && block.length >= 8 && block.length <= 504);
			at += block.length;
		}
		require(at == in.size());
		break;
	}
	}
	return 0;
}
