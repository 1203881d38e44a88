# Run with cmake -P: writes OUTPUT, a C++ source defining one constant per SVG
# document of SOURCE_DIR (NAMES: comma-separated), each a line break followed by
# the file's bytes. The bytes are written as escapes, so no document text can
# end a literal early.
if(NOT DEFINED SOURCE_DIR OR NOT DEFINED NAMES OR NOT DEFINED OUTPUT)
    message(FATAL_ERROR "embed.cmake needs SOURCE_DIR, NAMES and OUTPUT")
endif()
string(REPLACE "," ";" names "${NAMES}")

set(out "// Generated from the .svg files in ${SOURCE_DIR} by embed.cmake; edit those instead.\n")
string(APPEND out "#include \"ui/artwork/artwork.h\"\n\nnamespace tidewell::artwork {\n")
set(table "")
set(line_pattern "")
foreach(i RANGE 1 24)
    string(APPEND line_pattern "\\\\x[0-9a-f][0-9a-f]")
endforeach()
foreach(name IN LISTS names)
    set(file "${SOURCE_DIR}/${name}.svg")
    file(READ "${file}" text)
    # Guard the properties every view relies on: a plain start (no byte-order mark)
    # and one user unit per millimetre.
    if(NOT text MATCHES "^(<\\?xml|<svg)")
        message(FATAL_ERROR "${file}: must begin with <?xml or <svg")
    endif()
    if(NOT text MATCHES "<svg[^>]* width=\"([0-9.]+)mm\" height=\"([0-9.]+)mm\" viewBox=\"0 0 ([0-9.]+) ([0-9.]+)\"")
        message(FATAL_ERROR "${file}: the svg element needs width, height in mm and a viewBox, in that order")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_3 OR NOT CMAKE_MATCH_2 STREQUAL CMAKE_MATCH_4)
        message(FATAL_ERROR "${file}: viewBox must repeat the width and height")
    endif()

    file(READ "${file}" hex HEX)
    string(PREPEND hex "0a")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
    # Twenty-four bytes to a line.
    string(REGEX REPLACE "(${line_pattern})" "\\1\"\n    \"" escaped "${escaped}")
    string(APPEND out "\nconst char ${name}[] =\n    \"${escaped}\";\n")
    string(APPEND table "    {\"${name}\", ${name}},\n")
endforeach()

string(APPEND out "\nconst Document documents[] = {\n${table}};\n")
string(APPEND out "static_assert(sizeof(documents) / sizeof(documents[0]) == documentCount);\n")
string(APPEND out "\n} // namespace tidewell::artwork\n")

file(WRITE "${OUTPUT}" "${out}")
