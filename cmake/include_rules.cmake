# Checks that every #include "..." in the program's sources keeps the layering: a front end
# includes frontends/common and the layers below, never another front end; the layers below
# include nothing from frontends/. Run as
#   cmake -DSOURCE_DIR=<the src folder> -P include_rules.cmake
# It prints each include that breaks a rule, with its file and line, and fails when there is one.

cmake_policy(SET CMP0007 NEW) # lists keep their empty elements, so line numbers stay true
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "include_rules: set SOURCE_DIR to the src folder")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# Each folder (its path under src, or "ground" for the files directly in src) and the folders
# its files may include besides their own. "ground" is types.h, cfile.h, convert.h, messages.*,
# rom_files.* and home_path.*.
set(rule_frontends/window   frontends/common debug replay snapshot media prompts cpu machine screen ground)
set(rule_frontends/headless frontends/common debug replay snapshot media cpu machine screen ground)
set(rule_frontends/console  frontends/common debug ground)
set(rule_frontends/dap      frontends/common debug replay snapshot media cpu machine screen ground)
set(rule_frontends/common   debug replay snapshot media cpu machine screen ground)
set(rule_debug              cpu machine ground)
set(rule_replay             debug snapshot media cpu machine screen ground)
set(rule_snapshot           media cpu machine screen ground)
set(rule_media              cpu machine ground)
set(rule_prompts            media machine screen ground)
set(rule_cpu                machine ground)
set(rule_machine            screen ground)
set(rule_screen             ground)
set(rule_ground "")

# The folder a path under src belongs to: frontends/NAME for the front ends and common,
# the first folder otherwise, ground for a file directly in src.
function(folder_of path out)
  if(path MATCHES "^frontends/([^/]+)/")
    set(${out} "frontends/${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(path MATCHES "^([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "ground" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
set(broken 0)
foreach(source ${sources})
  if(source STREQUAL "main.cpp")
    continue() # main chooses the front ends and may include any of them
  endif()
  folder_of(${source} from)
  if(NOT DEFINED rule_${from})
    message(SEND_ERROR "${source}: the folder ${from} has no include rule (add one)")
    math(EXPR broken "${broken} + 1")
    continue()
  endif()
  set(allowed ${from} ${rule_${from}})
  file(READ ${SOURCE_DIR}/${source} text)
  # A lone bracket (a terminal's escape sequence in a string) would keep CMake from splitting the
  # lines that follow it; no include has one.
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(included ${CMAKE_MATCH_1})
      if(NOT EXISTS ${SOURCE_DIR}/${included})
        continue() # not one of the program's own files
      endif()
      folder_of(${included} to)
      list(FIND allowed ${to} found)
      if(found EQUAL -1)
        message("src/${source}:${number}: ${from} may not include ${included} (${to}): ${line}")
        math(EXPR broken "${broken} + 1")
      endif()
    endif()
  endforeach()
endforeach()
if(broken GREATER 0)
  message(FATAL_ERROR "include_rules: ${broken} include(s) break the layering")
endif()
