#pragma once

/* Every firmware type that has a device kind, once, with the group of tests
 * that connects it to a simulated device. Each group's test runs every row of
 * its group and fails on a row it does not know, so a type added here without
 * a runner shows up as a failure rather than as a silent gap. */

#include <vector>

namespace alltypes {

enum class TypeGroup {
	UsbMatchOnChip, /* vendor-class USB, match-on-chip modules */
	UsbMatchOnHost, /* vendor-class USB, match-on-host and sensor-only modules */
	UsbOther,       /* vendor-class USB loaders, keys and other devices */
	Hid,
	SerialCcidUser, /* serial port, CCID and device kinds without a built-in transport */
	Disk,           /* SCSI generic and USB mass storage */
	SecureElement,  /* TF card and block disk */
	Bluetooth,
};

struct TypeRow {
	int costype;
	int devType;
	TypeGroup group;
};

const std::vector<TypeRow> &allTypeRows();
std::vector<TypeRow> rowsOf(TypeGroup group);

} /* namespace alltypes */
