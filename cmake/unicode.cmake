# Unicode's case folding (ICU), for output names compared as a folder that ignores case sees them.
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
target_link_libraries(morvale_core PUBLIC PkgConfig::ICU_UC)
