/* Stand-in entry for the shared object while the driver's own entry is not
 * in the tree: it refuses every configuration, so a framework that loads it
 * lists no device. Compiled only when the driver library target is absent. */
#ifdef KVBIO_ENTRY_PLACEHOLDER

extern "C" __attribute__((visibility("default"))) int ops_configure(void *record, void *keyFile)
{
	(void)record;
	(void)keyFile;
	return -1;
}

#endif
