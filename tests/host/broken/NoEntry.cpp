// A loadable library that is no bundle's: it lacks the entry point that lists classes.
extern "C" int QVNoEntryPointHere() { return 1; }
