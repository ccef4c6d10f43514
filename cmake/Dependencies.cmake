# Every outside library is found once here so that the components only name targets.
find_package(PkgConfig REQUIRED)
find_package(pugixml REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
find_package(Cups REQUIRED)
