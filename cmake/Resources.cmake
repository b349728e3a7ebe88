# nb_embed_resources(TARGET DIR): every *.js and *.css file under DIR becomes a constant
#   std::string_view nb::resources::<name>  (name = file stem, non-identifier characters as "_")
# declared in the generated header <NimbaroResources.hpp>.
function(nb_embed_resources target dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*.js ${dir}/*.css)
  set(gen ${CMAKE_BINARY_DIR}/generated)
  set(header ${gen}/NimbaroResources.hpp)
  set(decls "")
  set(outputs "")
  foreach(f ${files})
    get_filename_component(stem ${f} NAME_WE)
    string(MAKE_C_IDENTIFIER ${stem} ident)
    set(out ${gen}/resource_${ident}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${f} -DOUT=${out} -DNAME=${ident}
              -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
      DEPENDS ${f} ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake VERBATIM)
    list(APPEND outputs ${out})
    string(APPEND decls "extern const std::string_view ${ident};\n")
  endforeach()
  file(WRITE ${header}.tmp "#pragma once\n#include <string_view>\nnamespace nb::resources {\n${decls}}\n")
  file(COPY_FILE ${header}.tmp ${header} ONLY_IF_DIFFERENT)
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PUBLIC ${gen})
endfunction()
