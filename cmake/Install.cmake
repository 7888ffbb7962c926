# The studio as desktop software: the build tree laid out like an install for the files the
# program finds beside itself (src/platform/ResourceLocator.h), what `cmake --install` puts under
# the prefix, and the Debian package `make package` makes of it.
#
#   <prefix>/bin/pravelo                          the studio
#   <prefix>/libexec/pravelo/                     its privileged virtual-camera helper
#   <prefix>/lib/pravelo/modules/                 the sign-in page's browser engine, loaded when needed
#   <prefix>/share/pravelo/                       the camera client identity, the face model
#   <prefix>/share/applications, share/icons      the desktop entry and its icons
#   <prefix>/lib/udev/rules.d                     the Tk5 camera's HID access rule
#
# Translations, pictures, the stream presets and services.json are compiled into the program.

set(PRAVELO_STAGE_DIR ${PROJECT_BINARY_DIR}/share/pravelo)
set(PRAVELO_CLIENT_IDENTITY_FILE ${PRAVELO_DEV_CERT_DIR}/clientkey.p12 CACHE FILEPATH
  "The camera client identity (PKCS#12) the studio ships; the development identity made at build time by default")

set(_staged ${PRAVELO_STAGE_DIR}/clientkey.p12)
add_custom_command(OUTPUT ${PRAVELO_STAGE_DIR}/clientkey.p12
  COMMAND ${CMAKE_COMMAND} -E copy ${PRAVELO_CLIENT_IDENTITY_FILE} ${PRAVELO_STAGE_DIR}/clientkey.p12
  DEPENDS ${PRAVELO_CLIENT_IDENTITY_FILE}
  COMMENT "Placing the camera client identity beside the program"
  VERBATIM)
if(EXISTS "${PRAVELO_FACE_MODEL}")
  list(APPEND _staged ${PRAVELO_STAGE_DIR}/face_detection_front_128x128_barracuda.onnx)
  add_custom_command(OUTPUT ${PRAVELO_STAGE_DIR}/face_detection_front_128x128_barracuda.onnx
    COMMAND ${CMAKE_COMMAND} -E copy ${PRAVELO_FACE_MODEL} ${PRAVELO_STAGE_DIR}/face_detection_front_128x128_barracuda.onnx
    DEPENDS ${PRAVELO_FACE_MODEL}
    COMMENT "Placing the face model beside the program"
    VERBATIM)
endif()
add_custom_target(pravelo_staged_resources ALL DEPENDS ${_staged})
add_dependencies(pravelo_staged_resources pravelo_dev_certificates)
# Whatever finds these files at run time (the studio, the tests, the benchmarks) is built after them.
add_dependencies(pravelo_media pravelo_staged_resources)
add_dependencies(pravelo_devices pravelo_staged_resources)

# Folders an install makes are readable by every user whatever the installer's umask (a root shell
# with 027 would otherwise leave share/pravelo closed to the users who run the studio).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS pravelo RUNTIME DESTINATION bin)
# The helper runs as root through pkexec: root's own and writable by nobody else (an install as
# root, the package's files, keep that owner; the studio refuses a helper that is not root's).
install(PROGRAMS ${PROJECT_BINARY_DIR}/libexec/pravelo/pravelo-virtual-camera-helper
  DESTINATION libexec/pravelo
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The module keeps the web engine's libraries out of the studio's start (live/SignInBrowserModule.h).
# It sits two folders below lib/: CPack takes any shared object directly in a folder of lib/ for a
# library of the system's search path and would have the package run ldconfig for it.
install(TARGETS pravelo_sign_in_browser LIBRARY DESTINATION lib/pravelo/modules
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${_staged} DESTINATION share/pravelo
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/com.tovan.pravelo.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/images/more_appIcon.svg
  DESTINATION share/icons/hicolor/scalable/apps RENAME com.tovan.pravelo.svg)
foreach(_size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/icons/${_size}.png
    DESTINATION share/icons/hicolor/${_size}x${_size}/apps RENAME com.tovan.pravelo.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/70-pravelo-tk5.rules DESTINATION lib/udev/rules.d)

# The package's documents: the copyright file (the model's licence in it), its change log and the
# manual page, compressed as Debian keeps them.
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/changelog.in ${PROJECT_BINARY_DIR}/package/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/linux/pravelo.1 ${PROJECT_BINARY_DIR}/package/pravelo.1 COPYONLY)
foreach(_document changelog pravelo.1)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/package/${_document}.gz
    COMMAND gzip -n -9 -f -k ${PROJECT_BINARY_DIR}/package/${_document}
    DEPENDS ${PROJECT_BINARY_DIR}/package/${_document}
    VERBATIM)
endforeach()
add_custom_target(pravelo_package_documents ALL
  DEPENDS ${PROJECT_BINARY_DIR}/package/changelog.gz ${PROJECT_BINARY_DIR}/package/pravelo.1.gz)
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/copyright ${PROJECT_BINARY_DIR}/package/changelog.gz
  DESTINATION share/doc/pravelo)
install(FILES ${PROJECT_BINARY_DIR}/package/pravelo.1.gz DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pravelo)
set(CPACK_PACKAGE_VENDOR Tovan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tovan <support@tovan.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop streaming studio for network and USB cameras")
set(CPACK_PACKAGE_DESCRIPTION "Pravelo finds Tovan's network and USB cameras, pulls their streams,
switches between them, follows a face, mixes their microphones and lays
overlays over the output, which it previews, records to MP4, streams live
to RTMP and RIST targets and offers as a virtual camera.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.tovan.example")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program loads by name rather than links: Qt's X11 platform, its SVG plug-ins, the
# TLS library of Qt's network plug-in, the web engine's page process, which the sign-in
# module's libraries start but do not depend on, and Qt's own translations (its dialogs' texts).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6, libssl3, libqt6webenginecore6-bin, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, pkexec")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "v4l2loopback-dkms")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
include(CPack)
