# cmake --install: the libraries with their headers and a CMake package, the
# framework's stock data, and the demonstration in the layout the host recognises
# (assets next to the executable).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(tavrin_libraries wendra tavrin_model tavrin_svg tavrin_update)
set(tavrin_header_dirs language model svg update)
if(TARGET tavrin_host)
  list(APPEND tavrin_libraries tavrin_desktop tavrin_host)
  list(APPEND tavrin_header_dirs desktop host)
  set(TAVRIN_WITH_DESKTOP ON)
else()
  set(TAVRIN_WITH_DESKTOP OFF)
endif()

set(TAVRIN_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tavrin)
set(TAVRIN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tavrin)
set(TAVRIN_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/tavrin)
set(TAVRIN_INSTALL_DEMODIR ${CMAKE_INSTALL_LIBDIR}/tavrin)

foreach(library ${tavrin_libraries})
  target_include_directories(${library} INTERFACE $<INSTALL_INTERFACE:${TAVRIN_INSTALL_INCLUDEDIR}>)
endforeach()
install(TARGETS ${tavrin_libraries} EXPORT TavrinTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Headers keep their folders (#include "host/run_desktop.h"); the renderer's widget
# classes (desktop/*_p.h) stay private.
foreach(dir ${tavrin_header_dirs})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/ DESTINATION ${TAVRIN_INSTALL_INCLUDEDIR}/${dir}
    FILES_MATCHING PATTERN "*.h" REGEX "desktop/[^/]*_p\\.h$" EXCLUDE)
endforeach()

# The framework root: themes (top level only), stock definitions and icons.
file(GLOB tavrin_themes CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/themes/*.json)
install(FILES ${tavrin_themes} DESTINATION ${TAVRIN_INSTALL_DATADIR}/themes)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/styles ${PROJECT_SOURCE_DIR}/icons DESTINATION ${TAVRIN_INSTALL_DATADIR})

# The CMake package: find_package(Tavrin) gives Tavrin::tavrin_host and the lower libraries.
install(EXPORT TavrinTargets NAMESPACE Tavrin:: DESTINATION ${TAVRIN_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TavrinConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TavrinConfig.cmake INSTALL_DESTINATION ${TAVRIN_INSTALL_CMAKEDIR}
  PATH_VARS TAVRIN_INSTALL_DATADIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TavrinConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TavrinConfig.cmake ${PROJECT_BINARY_DIR}/TavrinConfigVersion.cmake
  DESTINATION ${TAVRIN_INSTALL_CMAKEDIR})

# The demonstration: D/tavrindemo with D/assets/tavrin (the framework root, a link
# to the one installed copy) and D/assets/app/styles; bin/tavrindemo links to it.
if(TARGET tavrindemo)
  install(TARGETS tavrindemo RUNTIME DESTINATION ${TAVRIN_INSTALL_DEMODIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/demo/styles DESTINATION ${TAVRIN_INSTALL_DEMODIR}/assets/app)
  file(RELATIVE_PATH tavrin_assets_link /p/${TAVRIN_INSTALL_DEMODIR}/assets /p/${TAVRIN_INSTALL_DATADIR})
  file(RELATIVE_PATH tavrin_demo_link /p/${CMAKE_INSTALL_BINDIR} /p/${TAVRIN_INSTALL_DEMODIR}/tavrindemo)
  install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(MAKE_DIRECTORY \"\${root}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"${tavrin_assets_link}\" \"\${root}/${TAVRIN_INSTALL_DEMODIR}/assets/tavrin\" SYMBOLIC)
    file(CREATE_LINK \"${tavrin_demo_link}\" \"\${root}/${CMAKE_INSTALL_BINDIR}/tavrindemo\" SYMBOLIC)
  ")
endif()
