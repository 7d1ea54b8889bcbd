cmake_minimum_required(VERSION 3.25)

# Writes the bytes of a file into a C++ source as an array, so that the program carries the file
# in itself and needs no copy of it at run time.
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DNAME=<array name> -P embed_file.cmake
# The source defines `const unsigned char NAME[]` and `const std::size_t NAME_size`.
foreach(required INPUT OUTPUT NAME)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "embed_file.cmake needs -D${required}=...")
    endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Lines of 16 bytes keep the source readable to a diff tool.
string(REPEAT "0x..," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
get_filename_component(input_name "${INPUT}" NAME)

file(CONFIGURE OUTPUT "${OUTPUT}" @ONLY CONTENT
"// Generated from ${input_name} by embed_file.cmake; changes here are overwritten.
#include <cstddef>

extern const unsigned char @NAME@[] = {
    @bytes@
};
extern const std::size_t @NAME@_size = @size@;
")
