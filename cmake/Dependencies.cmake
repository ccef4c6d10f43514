# Every outside library is found once here so that the components only name targets.
find_package(PkgConfig REQUIRED)
find_package(pugixml REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
find_package(Cups REQUIRED)
# The SNMP client library of the device walk (and of the walk's test peers).
pkg_check_modules(NETSNMP REQUIRED IMPORTED_TARGET netsnmp)
