# The code is a stack of layers, one for each top-level folder, gathered into two shared libraries.

# tevra_add_layer(<name> USES <target>...)
# Compiles every source below the current folder as the object library tevra_<name>.
function(tevra_add_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS *.cpp)
  add_library(tevra_${name} OBJECT ${sources})
  target_include_directories(tevra_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(tevra_${name} PUBLIC ${arg_USES})
endfunction()

# tevra_add_library(<name> EXPORTS <version script> LAYERS <target>...)
# Makes the shared library that ships and, of the same objects, the archive <name>Static, through which tests
# reach what the shared library hides.
function(tevra_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPORTS" "LAYERS")

  add_library(${name} SHARED)
  target_link_libraries(${name} PRIVATE ${arg_LAYERS})
  set_target_properties(${name} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} LINK_DEPENDS ${arg_EXPORTS})
  # nodelete: the code stays mapped after dlclose, because queues may still be running it.
  target_link_options(${name} PRIVATE LINKER:--version-script=${arg_EXPORTS} LINKER:-z,nodelete)
  if(NOT TEVRA_SANITIZERS)
    target_link_options(${name} PRIVATE LINKER:-z,defs)
  endif()

  add_library(${name}Static STATIC EXCLUDE_FROM_ALL)
  target_link_libraries(${name}Static PUBLIC ${arg_LAYERS})
endfunction()
