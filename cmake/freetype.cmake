# The font-file parser of the installed-font scan.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
target_link_libraries(morvale_core PUBLIC PkgConfig::FREETYPE)
