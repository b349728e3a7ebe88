# Precompiled headers. Most of a file's build time goes into parsing the same large headers
# (the standard library, nlohmann-json, gtkmm with GLib and GTK, WebKitGTK, GoogleTest), so each
# library precompiles the set it uses once. Test programs of one kind share one precompiled
# header (REUSE_FROM), built by a small object library of their own.
#
# Files still include what they use: -DNB_PRECOMPILE=OFF builds the same tree without them.
set(NB_PCH_DIR ${CMAKE_SOURCE_DIR}/cmake/pch)

# nb_precompile(TARGET SET): TARGET precompiles cmake/pch/SET.hpp.
#
# The toolkit sets (gtkmm, WebKitGTK) make a precompiled header of some 300 MB, which costs
# more to load than a small model file costs to parse. In libraries that mix views and models,
# only the files that include a toolkit header themselves use it; the others move to an object
# library TARGET_models, with the same flags and usage requirements, that precompiles only the
# standard library and JSON headers (cmake/pch/Standard.hpp), and whose objects TARGET holds.
function(nb_precompile target set)
  if(NOT NB_PRECOMPILE)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${NB_PCH_DIR}/${set}.hpp)
  if(NOT (set STREQUAL "Toolkit" OR set STREQUAL "Web"))
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  set(kept "")
  set(models "")
  foreach(src ${srcs})
    if(src MATCHES "\\.cpp$" AND EXISTS ${src})
      file(STRINGS ${src} toolkit_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](gtkmm|gtk/|gdk/|webkit/)")
      if(NOT toolkit_includes)
        list(APPEND models ${src})
        continue()
      endif()
    endif()
    list(APPEND kept ${src})
  endforeach()
  if(NOT models)
    return()
  endif()
  set(lib ${target}_models)
  add_library(${lib} OBJECT ${models})
  # Evaluated when the build is generated, so that what TARGET is given later counts too.
  target_include_directories(${lib} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${lib} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  target_compile_options(${lib} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>)
  target_link_libraries(${lib} PRIVATE $<TARGET_PROPERTY:${target},LINK_LIBRARIES>)
  target_precompile_headers(${lib} PRIVATE ${NB_PCH_DIR}/Standard.hpp)
  set_property(TARGET ${target} PROPERTY SOURCES ${kept})
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${lib}>)
endfunction()

# nb_precompile_shared(TARGET DONOR): TARGET uses the precompiled header of DONOR, whose
# compile flags it shares.
function(nb_precompile_shared target donor)
  if(NB_PRECOMPILE)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
endfunction()
