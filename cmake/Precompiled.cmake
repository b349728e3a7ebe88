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
# only the files that include a toolkit header themselves use it; the others build as before.
function(nb_precompile target set)
  if(NOT NB_PRECOMPILE)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${NB_PCH_DIR}/${set}.hpp)
  if(set STREQUAL "Toolkit" OR set STREQUAL "Web")
    get_target_property(srcs ${target} SOURCES)
    foreach(src ${srcs})
      if(NOT src MATCHES "\\.cpp$" OR NOT EXISTS ${src})
        continue()
      endif()
      file(STRINGS ${src} toolkit_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](gtkmm|gtk/|gdk/|webkit/)")
      if(NOT toolkit_includes)
        set_source_files_properties(${src} TARGET_DIRECTORY ${target}
                                    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endif()
endfunction()

# nb_precompile_shared(TARGET DONOR): TARGET uses the precompiled header of DONOR, whose
# compile flags it shares.
function(nb_precompile_shared target donor)
  if(NB_PRECOMPILE)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
endfunction()
