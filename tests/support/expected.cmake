# Writes the C++ side of expected.json: one constant per entry, so that the tests name what
# they expect (expected::colour::yellow, expected::state::on ...) and a misspelt name is
# a compile error. The Python side reads the same file (tests/support/expected.py).

# The C++ literal for a string: quotes, backslashes and line breaks escaped.
function(licht_cpp_string out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "\n" "\\n" value "${value}")
    set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# The names of an object's members, in their order.
function(licht_json_members out json)
    string(JSON count LENGTH "${json}" ${ARGN})
    set(names)
    if(count GREATER 0)
        math(EXPR last "${count} - 1")
        foreach(i RANGE ${last})
            string(JSON name MEMBER "${json}" ${ARGN} ${i})
            list(APPEND names ${name})
        endforeach()
    endif()
    set(${out} ${names} PARENT_SCOPE)
endfunction()

# x, y[, width, height] of an array: a QPoint or a QRect.
function(licht_cpp_geometry out json)
    string(JSON count LENGTH "${json}" ${ARGN})
    set(numbers)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(JSON number GET "${json}" ${ARGN} ${i})
        list(APPEND numbers ${number})
    endforeach()
    list(JOIN numbers ", " list)
    if(count EQUAL 2)
        set(${out} "QPoint" "{${list}}" PARENT_SCOPE)
    elseif(count EQUAL 4)
        set(${out} "QRect" "{${list}}" PARENT_SCOPE)
    else()
        message(FATAL_ERROR "${ARGN}: a place has 2 numbers, a rectangle 4")
    endif()
endfunction()

function(licht_write_expected_header json_file header_file)
    file(READ "${json_file}" json)
    set(out "// Made by tests/support/expected.cmake from tests/support/expected.json; change that.
#pragma once

#include <QPoint>
#include <QRect>
#include <QRgb>

namespace expected {

// How the window looks in one state.
struct Look
{
    QRgb window;
    QRgb panels;
    QRgb text; // of both panels' captions and both labels
    QRgb lamp;
    const char* lampText; // LbL
    const char* timeText; // LbTz
    const char* picture;  // the file Image1 shows
};

")
    string(JSON title GET "${json}" title)
    licht_cpp_string(title "${title}")
    licht_cpp_geometry(client "${json}" client)
    list(GET client 1 client)
    string(APPEND out "inline constexpr const char* title = ${title};\n"
                      "inline constexpr QRect client${client};\n")

    string(APPEND out "\nnamespace colour {\n")
    licht_json_members(names "${json}" colours)
    foreach(name IN LISTS names)
        string(JSON value GET "${json}" colours ${name})
        if(NOT value MATCHES "^#([0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f])$")
            message(FATAL_ERROR "colour ${name}: ${value} is not #RRGGBB")
        endif()
        string(TOLOWER "${CMAKE_MATCH_1}" rgb)
        string(APPEND out "inline constexpr QRgb ${name} = 0xff${rgb};\n")
    endforeach()
    string(APPEND out "} // namespace colour\n")

    foreach(group texts:text captions:caption pictures:picture)
        string(REPLACE ":" ";" group "${group}")
        list(GET group 0 key)
        list(GET group 1 space)
        string(APPEND out "\nnamespace ${space} {\n")
        licht_json_members(names "${json}" ${key})
        foreach(name IN LISTS names)
            string(JSON value GET "${json}" ${key} ${name})
            licht_cpp_string(value "${value}")
            string(APPEND out "inline constexpr const char* ${name} = ${value};\n")
        endforeach()
        string(APPEND out "} // namespace ${space}\n")
    endforeach()

    string(APPEND out "\nnamespace control {\n")
    licht_json_members(names "${json}" controls)
    foreach(name IN LISTS names)
        licht_cpp_geometry(place "${json}" controls ${name})
        list(GET place 0 type)
        list(GET place 1 value)
        string(APPEND out "inline constexpr ${type} ${name}${value};\n")
    endforeach()
    string(APPEND out "} // namespace control\n")

    string(APPEND out "\nnamespace state {\n")
    licht_json_members(names "${json}" states)
    foreach(name IN LISTS names)
        set(fields)
        foreach(field window:colour panels:colour text:colour lamp:colour LbL:text LbTz:text
                      picture:picture)
            string(REPLACE ":" ";" field "${field}")
            list(GET field 0 key)
            list(GET field 1 space)
            string(JSON value GET "${json}" states ${name} ${key})
            list(APPEND fields "${space}::${value}")
        endforeach()
        list(JOIN fields ", " fields)
        string(APPEND out "inline constexpr Look ${name}{${fields}};\n")
    endforeach()
    string(APPEND out "} // namespace state\n\n} // namespace expected\n")

    # Written only when it changes, so that an unrelated reconfiguration rebuilds nothing.
    file(CONFIGURE OUTPUT "${header_file}" CONTENT "${out}" @ONLY)
endfunction()
