# Every outside library is found once here so that the components only name targets.
find_package(PkgConfig REQUIRED)
find_package(pugixml REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
find_package(Cups REQUIRED)
# The SNMP client library of the device walk (and of the walk's test peers).
pkg_check_modules(NETSNMP REQUIRED IMPORTED_TARGET netsnmp)
# The service manager's socket hand-over (the XPC listener) and the network-service resolver.
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(AVAHI REQUIRED IMPORTED_TARGET avahi-client)
# The dynamic loader's library, named as a target like the others.
add_library(QV::dl INTERFACE IMPORTED)
set_target_properties(QV::dl PROPERTIES INTERFACE_LINK_LIBRARIES "${CMAKE_DL_LIBS}")
