// Preloaded into the tests of the AddressSanitizer build only. Qt unloads its
// plugins at exit, so LeakSanitizer's report shows their allocations as
// "<unknown module>", which no suppression can name. Keeping every module
// loaded leaves the stacks readable; the suppressions then name the culprit.
extern "C" int dlclose(void *) { return 0; }
