# What `cmake --install` gives: the two libraries, their headers, a CMake package and a pkg-config file.
# The tree may be moved after it is installed.

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set_target_properties(TevraCore PROPERTIES INSTALL_RPATH $ORIGIN)
install(TARGETS TevraCore TevraPlatform EXPORT TevraCore INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/ platform/include/ ${PROJECT_BINARY_DIR}/include/ TYPE INCLUDE)

set(package_directory ${CMAKE_INSTALL_LIBDIR}/cmake/TevraCore)
install(EXPORT TevraCore NAMESPACE TevraCore:: FILE TevraCoreConfig.cmake DESTINATION ${package_directory})
write_basic_package_version_file(TevraCoreConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TevraCoreConfigVersion.cmake DESTINATION ${package_directory})

file(RELATIVE_PATH includes_from_here ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/tevracore.pc.in tevracore.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tevracore.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
