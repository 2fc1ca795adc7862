# Link dependencies of the device simulators: the emulated USB devices run
# under umockdev (GLib/GObject based).
pkg_check_modules(UMOCKDEV REQUIRED IMPORTED_TARGET umockdev-1.0 glib-2.0 gobject-2.0 gio-2.0)
target_link_libraries(cosapi_sim PUBLIC PkgConfig::UMOCKDEV)
target_link_libraries(cosapi_sim PUBLIC kvfpgen)
