/* The framework's header includes this libfprint header without using it. */
