# Writes a C++ source and header that hold one file's bytes, named as JUCE's binary data names
# them: <namespace>::<symbol> and <namespace>::<symbol>Size. Run at build time with
#   -DINPUT=<file> -DSOURCE=<cpp> -DHEADER=<h> -DNAMESPACE=<ns> -DSYMBOL=<name>
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," values "${bytes}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n    " values "${values}")
get_filename_component(header_name "${HEADER}" NAME)

file(WRITE "${HEADER}.tmp"
"#pragma once\n\nnamespace ${NAMESPACE}\n{\nextern const char* const ${SYMBOL};\nconstexpr int ${SYMBOL}Size = ${size};\n}\n")
file(WRITE "${SOURCE}.tmp"
"#include \"${header_name}\"\n\nnamespace ${NAMESPACE}\n{\nstatic const unsigned char data[] = {\n    ${values}\n};\nconst char* const ${SYMBOL} = reinterpret_cast<const char*> (data);\n}\n")
file(COPY_FILE "${HEADER}.tmp" "${HEADER}" ONLY_IF_DIFFERENT)
file(COPY_FILE "${SOURCE}.tmp" "${SOURCE}" ONLY_IF_DIFFERENT)
file(REMOVE "${HEADER}.tmp" "${SOURCE}.tmp")
