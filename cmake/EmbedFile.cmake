# Writes IN as a raw string constant nb::resources::NAME into OUT.
file(READ ${IN} content)
set(delim "NBRES")
file(WRITE ${OUT} "#include <string_view>\nnamespace nb::resources {\nextern const std::string_view ${NAME};\nconst std::string_view ${NAME} = R\"${delim}(${content})${delim}\";\n}\n")
