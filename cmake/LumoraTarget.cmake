# Common compile settings for every Lumora target.
function(lumora_configure_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(LUMORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(LUMORA_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# The standard headers most files include. With LUMORA_PRECOMPILE_HEADERS (the release build: a first
# build from a fresh clone) they and a library's own common headers (its Qt classes) are parsed once per
# library instead of once per file. Off where a compiler cache serves the builds, as it cannot cache them.
# Qt's headers define emit as a macro, which oneTBB's headers use as a name: a library that uses oneTBB
# leaves Qt out of its list.
set(LUMORA_COMMON_HEADERS <algorithm> <cmath> <cstdint> <filesystem> <functional> <memory> <optional> <string>
    <string_view> <vector>)

# lumora_add_library(name SOURCES ... DEPENDS ... [PRECOMPILE header...]): one library per folder under src/.
function(lumora_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRECOMPILE" ${ARGN})
  add_library(lumora_${name} STATIC ${ARG_SOURCES})
  target_include_directories(lumora_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(lumora_${name} PUBLIC ${ARG_DEPENDS})
  lumora_configure_target(lumora_${name})
  if(LUMORA_PRECOMPILE_HEADERS)
    target_precompile_headers(lumora_${name} PRIVATE ${LUMORA_COMMON_HEADERS} ${ARG_PRECOMPILE})
  endif()
endfunction()
