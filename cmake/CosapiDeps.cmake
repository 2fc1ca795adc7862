# Third-party libraries of the device library.
pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)
find_package(OpenSSL 3 REQUIRED)
target_link_libraries(cosapi PUBLIC PkgConfig::LIBUSB OpenSSL::Crypto)
