// Part of every program that loads bundles (qv_bundle_loader in CMakeLists.txt).
//
// A bundle carries its own copy of the platform's libraries, and the program exports its
// copy, which the bundle's calls then reach.  The address sanitizer takes the second set
// of the same globals, seen when the bundle is loaded, for a violation of the one-
// definition rule; here the duplication is by design, so that check is off by default.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QV_ADDRESS_SANITIZER 1
#endif

#ifdef QV_ADDRESS_SANITIZER
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "detect_odr_violation=0";
}
#endif
