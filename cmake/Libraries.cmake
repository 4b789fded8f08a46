# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# The project's libraries, made one way.
#
# multiples_include_root(TARGET PATH [DIRECTORY])
# TARGET's headers are included as "PATH/Header.h" ("runtime/Field.h",
# "selection/x11/X11Selection.h"), by TARGET and by what links it, and by
# nothing else: TARGET exports a folder of its own in the build tree in which
# PATH is a link to DIRECTORY (the current source folder unless told), never a
# root that holds the other layers too. An include line tells which layer a
# name comes from, and including a layer one does not link is a build error.
function(multiples_include_root target path)
    set(directory ${CMAKE_CURRENT_SOURCE_DIR})
    if(ARGC GREATER 2)
        set(directory ${ARGV2})
    endif()
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${directory} ${root}/${path} SYMBOLIC)
    # For the layer test (cmake/Layers.cmake).
    set_property(TARGET ${target} APPEND PROPERTY MULTIPLES_LAYER_ROOTS "${path}=${directory}")
    set_property(GLOBAL APPEND PROPERTY MULTIPLES_LAYER_TARGETS ${target})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        target_include_directories(${target} PRIVATE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()

# multiples_library(NAME INCLUDE_AS PATH SOURCES file... [PUBLIC target...]
#                   [PRIVATE target...] [QOBJECTS])
# A static library of the project's own sources, warnings on, its headers
# included as "PATH/Header.h" (multiples_include_root). QOBJECTS: its classes
# declare Q_OBJECT (moc runs on it).
function(multiples_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "QOBJECTS" "INCLUDE_AS" "SOURCES;PUBLIC;PRIVATE")
    add_library(${name} STATIC ${arg_SOURCES})
    multiples_include_root(${name} ${arg_INCLUDE_AS})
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
