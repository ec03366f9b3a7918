# The Debian package, built by CPack (tools/package): quadfill_VERSION_ARCH.deb
# with what `cmake --install` puts under /usr. Its dependencies are those of the
# binary's own libraries, found by dpkg-shlibdeps, plus the Qt platform plugins,
# which the binary loads at run time and so names no library of.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quadfill)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "quadfill maintainers <maintainers@users.noreply.c-seed-76364817.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageStage.cmake)
# CPack counts the build tree's directory sizes into Installed-Size, which
# differ from one filesystem to another: the field is set again from the
# package's files once it is made.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageInstalledSize.cmake)
set(CPACK_QUADFILL_DEB_INSTALLED_SIZE ${CMAKE_CURRENT_LIST_DIR}/DebInstalledSize.sh)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The extended description, below the summary; CPack indents it for the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "quadfill shows a white rectangle cut by three dividers into four
quadrilateral regions. One button flood-fills the areas between the
dividers, the other outlines each region, computed from the crossings of
the dividers. A timer keeps painting random pixels inside the regions in
their colours.")

include(CPack)
