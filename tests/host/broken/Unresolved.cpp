// A library that cannot be loaded: it needs a function that nothing defines.
extern "C" int QVFunctionThatNobodyDefines();
extern "C" int QVUnresolvedCaller() { return QVFunctionThatNobodyDefines(); }
