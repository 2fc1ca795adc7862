#!/usr/bin/python3
"""D-Bus calls of the service harness, on the bus in DBUS_SYSTEM_BUS_ADDRESS.

  service_bus.py devid NAME              driver id of the device NAME, when listed
  service_bus.py features ID UID         indexes and names of UID's features
  service_bus.py identify ID UID FIRST LAST
  service_bus.py clean ID UID FIRST LAST
  service_bus.py status ID               result, enable, device count, device
                                         status, operation result, notification id
  service_bus.py stop ID WAIT_MS

Results go to standard output, one value per line; a failed call exits 1.
"""
import sys

import dbus

TIMEOUT = 120


def service():
    bus = dbus.SystemBus()
    obj = bus.get_object('org.ukui.Biometric', '/org/ukui/Biometric')
    return dbus.Interface(obj, 'org.ukui.Biometric')


def main(argv):
    cmd, args = argv[1], argv[2:]
    bio = service()
    if cmd == 'devid':
        _, devices = bio.GetDevList(timeout=TIMEOUT)
        for entry in devices:
            fields = list(entry)
            # driver id, device name, full name, enable, device count, ...
            if str(fields[1]) == args[0] and int(fields[4]) > 0:
                print(int(fields[0]))
                return 0
        return 1
    ints = [int(a) for a in args]
    if cmd == 'features':
        count, features = bio.GetFeatureList(ints[0], ints[1], 0, -1, timeout=TIMEOUT)
        for feature in features:
            fields = list(feature)
            # uid, biometric type, driver, index, index name
            print('%d %s' % (int(fields[3]), str(fields[4])))
        return 0
    if cmd == 'identify':
        result, uid = bio.Identify(*ints, timeout=TIMEOUT)
        print(int(result))
        print(int(uid))
        return 0
    if cmd == 'clean':
        print(int(bio.Clean(*ints, timeout=TIMEOUT)))
        return 0
    if cmd == 'status':
        reply = bio.UpdateStatus(ints[0], timeout=TIMEOUT)
        print(' '.join(str(int(v)) for v in reply))
        return 0
    if cmd == 'stop':
        print(int(bio.StopOps(ints[0], ints[1], timeout=TIMEOUT)))
        return 0
    sys.stderr.write('unknown command %s\n' % cmd)
    return 2


if __name__ == '__main__':
    try:
        sys.exit(main(sys.argv))
    except dbus.exceptions.DBusException as e:
        sys.stderr.write('%s\n' % e)
        sys.exit(1)
