# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# multiples_layer_manifest(FILE)
# Writes what the layer test (tests/layers/layers.py) checks the includes
# against: for every target with an include root (multiples_include_root),
# one line of tab-separated fields: the target, its roots as PATH=DIRECTORY,
# its source folder, its sources, the libraries it links and those its
# users link through it (static libraries: PRIVATE ones as $<LINK_ONLY:>).
# Called once, after every target is made.
function(multiples_layer_manifest file)
    get_property(targets GLOBAL PROPERTY MULTIPLES_LAYER_TARGETS)
    set(lines)
    foreach(target IN LISTS targets)
        set(fields ${target})
        foreach(property MULTIPLES_LAYER_ROOTS SOURCE_DIR SOURCES LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(value ${target} ${property})
            if(NOT value)
                set(value "")
            endif()
            string(REPLACE "\t" " " value "${value}")
            string(REPLACE "\n" " " value "${value}")
            string(APPEND fields "\t${value}")
        endforeach()
        string(APPEND lines "${fields}\n")
    endforeach()
    file(WRITE ${file} "${lines}")
endfunction()
