/* Tests that touch the framework's feature database run in a private mount
 * namespace with a fresh tmpfs over /var/lib, so the machine's own database
 * is never seen or written. The binary re-executes itself there. */
#ifndef TESTS_DRIVER_PRIVATEDATABASE_H
#define TESTS_DRIVER_PRIVATEDATABASE_H

namespace kvtest {

/* In main(): returns only inside the private namespace (or exits with the
 * re-executed run's status). */
void enterPrivateDatabase(int argc, char **argv);
/* Makes the database's file system read-only or writable again. */
bool setDatabaseReadOnly(bool readOnly);
/* Removes the database so each test starts empty. */
void resetDatabase();
/* Puts a copy of source at target (a driver's fixed configuration path),
 * through a writable layer over the nearest existing directory, so the
 * machine's own tree is never written. */
bool installConfigFile(const char *source, const char *target);
/* Lays the private namespace's own writable layer over a directory that
 * exists (in the private namespace only). */
bool privateLayerOver(const char *dir);

} /* namespace kvtest */

#endif
