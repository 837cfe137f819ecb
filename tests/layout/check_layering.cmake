cmake_minimum_required(VERSION 3.25)

# The layering of src/: each folder includes only folders on the layers below its
# own (README, "Layout"), and no two files include each other. Run as
#   cmake -DSOURCE_DIR=<repo>/src -P check_layering.cmake
# It prints every include that breaks the rule and fails when there is one.

# From the top down; folders on one line are side by side and include nothing of
# each other. media/module is part of media.
# (A layer's folders are joined by '|': CMake would flatten a list of lists.)
set(layers
  "app|decoder"
  "check|shell"
  "pages"
  "viewers"
  "course|catalog"
  "widgets|desktop"
  "media|confinement|memory"
  "pictures"
  "disc"
  "core|sandbox")

set(level 0)
foreach(layer IN LISTS layers)
  string(REPLACE "|" ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    set(level_${folder} ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(faults 0)
set(units)
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" folder "${source}")
  if(NOT DEFINED level_${folder})
    message(NOTICE "src/${source}: the folder '${folder}' is on no layer")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  # A unit is a header and its source file: src/disc/imageroot.{h,cpp}.
  string(REGEX REPLACE "\\.(h|cpp)$" "" unit "${source}")
  list(APPEND units ${unit})
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^#include \"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    string(REGEX MATCH "^[^/]+" target "${included}")
    string(REGEX REPLACE "\\.h$" "" included_unit "${included}")
    if(NOT included_unit STREQUAL unit)
      list(APPEND uses_${unit} ${included_unit})
    endif()
    if(target STREQUAL folder OR NOT DEFINED level_${target})
      continue()
    endif()
    if(NOT level_${target} GREATER level_${folder})
      message(NOTICE "src/${source} includes ${included}: ${folder}/ may not include ${target}/")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

list(REMOVE_DUPLICATES units)
foreach(unit IN LISTS units)
  foreach(other IN LISTS uses_${unit})
    if("${unit}" STRLESS "${other}" AND "${unit}" IN_LIST uses_${other})
      message(NOTICE "src/${unit} and src/${other} include each other")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} includes break the layering of src/")
endif()
list(LENGTH sources count)
message(STATUS "the layering of src/ holds over ${count} files")
