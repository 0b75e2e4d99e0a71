# cpack -G DEB: one package with the demonstration, the framework's data, headers,
# static libraries and CMake package. Depends names what the programs need at run
# time, including what is loaded by name rather than linked (the toolkit's platform
# plugins and GStreamer's base plugins, without which no video player works).
set(CPACK_PACKAGE_NAME tavrin)
set(CPACK_PACKAGE_VENDOR "Mirdal Software")
set(CPACK_PACKAGE_CONTACT "Mirdal Software <tavrin@mirdalsoftware.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tavrin desktop UI framework and its demonstration")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The demonstration without its debug information; the static libraries keep theirs.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libc6, libstdc++6, libgcc-s1, libqrcodegencpp1, libqt6core6 (>= 6.4), libqt6gui6, libqt6widgets6, libqt6svg6, libqt6network6, libqt6multimedia6, libglib2.0-0, libgstreamer1.0-0, gstreamer1.0-plugins-base, qt6-qpa-plugins")
include(CPack)
