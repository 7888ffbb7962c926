# Libraries from Debian's packages; scripts/setup installs them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libavfilter libavdevice libswscale libswresample)
# Debian's libyuv ships no pkg-config file.
find_path(LIBYUV_INCLUDE_DIR libyuv.h REQUIRED)
find_library(LIBYUV_LIBRARY yuv REQUIRED)
add_library(Pravelo::libyuv UNKNOWN IMPORTED)
set_target_properties(Pravelo::libyuv PROPERTIES
  IMPORTED_LOCATION "${LIBYUV_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${LIBYUV_INCLUDE_DIR}")
find_package(OpenCV 4 REQUIRED COMPONENTS core imgproc dnn)
find_package(spdlog REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Widgets Svg Network DBus LinguistTools)
# Qt's test library tells each program that links it the folders of its own source and build
# (for QFINDTESTDATA, which nothing here uses). Those absolute paths would make every test object
# differ between checkouts and defeat the compiler cache, so they are left out.
if(PRAVELO_BUILD_TESTS OR PRAVELO_BUILD_BENCH)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  get_target_property(_qt_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER _qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_qt_test_definitions}")
endif()
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

# The face detector's model lives in a cache folder filled by scripts/setup.
set(_model_name face_detection_front_128x128_barracuda.onnx)
if(DEFINED ENV{PRAVELO_MODEL_DIR})
  set(_model_dir "$ENV{PRAVELO_MODEL_DIR}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(_model_dir "$ENV{XDG_CACHE_HOME}/pravelo/models")
else()
  set(_model_dir "$ENV{HOME}/.cache/pravelo/models")
endif()
set(PRAVELO_FACE_MODEL "${_model_dir}/${_model_name}" CACHE FILEPATH "BlazeFace ONNX model for the face detector")
if(NOT EXISTS "${PRAVELO_FACE_MODEL}")
  message(WARNING "Face-detection model not found at ${PRAVELO_FACE_MODEL}; run scripts/setup")
endif()

# Storage: SQLCipher's sqlite3 C API; secrets: the desktop keyring through QtKeychain.
pkg_check_modules(SQLCIPHER REQUIRED IMPORTED_TARGET sqlcipher)
find_package(Qt6Keychain REQUIRED)
