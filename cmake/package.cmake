# The Debian package of modcat: `make package` (cpack -G DEB) in the build
# directory. Its files are exactly what `cmake --install` puts under /usr; the
# shared-library dependencies are computed by dpkg-shlibdeps (dpkg-dev).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME modcat)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${MODCAT_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "help catalogue keeper of a DOS host's add-on modules")
set(CPACK_PACKAGE_DESCRIPTION
  "modcat runs in the directory of a multi-user host system and keeps the help
catalogue of its add-on modules: it lists every module description file
(*.MDF, *.DMD) and writes each module's name and help screens into the host's
message source MODINFO.MSG, or, in SAVE mode, writes the help screens stored
in the compiled message file MODINFO.MCV back out as files.

mcvmake compiles a message source into such a compiled message file.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
