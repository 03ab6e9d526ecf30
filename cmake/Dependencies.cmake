# Third-party libraries, all from Debian 12 packages (tools/install-deps.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS filesystem system thread date_time)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Freetype REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
find_package(GLEW REQUIRED)
find_package(SDL2 REQUIRED)
find_package(OpenAL REQUIRED)

pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.2)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# Xlib directly: the handlers of a broken display connection (the exit handler came with 1.7).
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11>=1.7)
# xkbcommon: the character a key symbol stands for, for a key read before text input was on.
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
# The Wayland client library: on SDL's Wayland back end the game reads the compositor's keymap and
# modifiers through a keyboard of its own, and tells a lost connection apart.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
# RandR: the desktop's size and monitors as they are now, and the news of their changes.
pkg_check_modules(XRANDR REQUIRED IMPORTED_TARGET xrandr)
pkg_check_modules(VPX REQUIRED IMPORTED_TARGET vpx)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
pkg_check_modules(THEORA REQUIRED IMPORTED_TARGET theoradec)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbisfile vorbis)

find_path(TINYXML_INCLUDE_DIR tinyxml.h REQUIRED)
find_library(TINYXML_LIBRARY tinyxml REQUIRED)
add_library(qor_tinyxml INTERFACE)
target_include_directories(qor_tinyxml INTERFACE ${TINYXML_INCLUDE_DIR})
target_link_libraries(qor_tinyxml INTERFACE ${TINYXML_LIBRARY})
target_compile_definitions(qor_tinyxml INTERFACE TIXML_USE_STL)

find_path(LUABIND_INCLUDE_DIR luabind/luabind.hpp REQUIRED)
find_library(LUABIND_LIBRARY luabind REQUIRED)
add_library(qor_luabind INTERFACE)
target_include_directories(qor_luabind INTERFACE ${LUABIND_INCLUDE_DIR})
target_link_libraries(qor_luabind INTERFACE ${LUABIND_LIBRARY} PkgConfig::LUA)
target_compile_definitions(qor_luabind INTERFACE LUABIND_USE_CXX11 BOOST_BIND_GLOBAL_PLACEHOLDERS LUA_COMPAT_ALL)

find_path(WEBM_INCLUDE_DIR NAMES webm/webm_parser.h REQUIRED)
find_library(WEBM_LIBRARY webm REQUIRED)
find_path(UTF8CPP_INCLUDE_DIR utf8.h PATH_SUFFIXES utf8cpp)
