# kavelo_embed_version(<target> [VERSION a.b.c.d])
#
# Links a version record into the executable <target> (section .kavelo_version,
# read back by TFileVersion::ReadVersion). Without VERSION the project version
# is used; missing numbers count as 0. Each number must fit in 16 bits.
function(kavelo_embed_version target)
  cmake_parse_arguments(KV "" "VERSION" "" ${ARGN})
  if(NOT KV_VERSION)
    set(KV_VERSION "${PROJECT_VERSION}")
  endif()
  if(NOT KV_VERSION MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
    message(FATAL_ERROR "kavelo_embed_version(${target}): '${KV_VERSION}' is not a version a.b.c.d")
  endif()
  string(REPLACE "." ";" numbers "${KV_VERSION}")
  list(LENGTH numbers count)
  while(count LESS 4)
    list(APPEND numbers 0)
    math(EXPR count "${count} + 1")
  endwhile()
  set(checked "")
  foreach(n IN LISTS numbers)
    math(EXPR n "${n}") # drops leading zeros, which C would read as octal
    if(n GREATER 65535)
      message(FATAL_ERROR "kavelo_embed_version(${target}): ${n} in '${KV_VERSION}' exceeds 65535")
    endif()
    list(APPEND checked ${n})
  endforeach()
  list(GET checked 0 major)
  list(GET checked 1 minor)
  list(GET checked 2 release)
  list(GET checked 3 build)

  # An object library per target: each executable gets its own numbers, and
  # object files are always linked in, unlike members of an archive.
  set(record ${target}_version_record)
  add_library(${record} OBJECT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src/shell/VersionRecord.c)
  target_compile_definitions(${record} PRIVATE
    KAVELO_VERSION_MAJOR=${major} KAVELO_VERSION_MINOR=${minor}
    KAVELO_VERSION_RELEASE=${release} KAVELO_VERSION_BUILD=${build})
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${record}>)
endfunction()
