# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# The project's libraries, made one way.
#
# multiples_library(NAME SOURCES file... [PUBLIC target...] [PRIVATE target...]
#                   [QOBJECTS])
# A static library of the project's own sources, warnings on. Headers are
# included by their layer: "runtime/Field.h", "lineedit/Edit.h",
# "forms/Form.h" (from platform/), "search/Search.h", "window/Unit1.h" (from
# the top), so an include line tells which layer a name comes from. QOBJECTS:
# its classes declare Q_OBJECT (moc runs on it).
function(multiples_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "QOBJECTS" "" "SOURCES;PUBLIC;PRIVATE")
    add_library(${name} STATIC ${arg_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/platform ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE} multiples_warnings)
    if(arg_QOBJECTS)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
endfunction()

# multiples_library_part(LIBRARY MACRO ENABLED SOURCES file... [PRIVATE target...])
# A part of LIBRARY built only where what it needs was found (ENABLED true):
# its sources and libraries are added privately, and the library's own
# sources see MACRO as 1 or 0. The macro is private to the library: no
# public header may depend on it.
function(multiples_library_part library macro enabled)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "SOURCES;PRIVATE")
    if(enabled)
        target_sources(${library} PRIVATE ${arg_SOURCES})
        target_link_libraries(${library} PRIVATE ${arg_PRIVATE})
        target_compile_definitions(${library} PRIVATE ${macro}=1)
    else()
        target_compile_definitions(${library} PRIVATE ${macro}=0)
    endif()
endfunction()
