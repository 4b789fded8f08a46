# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# multiples_test_tools(RESULT WHAT VAR=program ...): finds the programs a
# group of tests runs, each into the cache variable VAR (set one to an empty
# value to leave its tests out, e.g. -DWESTON=). RESULT is TRUE when all are
# there; otherwise the configure says which are missing and which tests are
# left out, and RESULT is FALSE. The tests are optional: a build without
# these programs still configures, builds and runs its other tests.
function(multiples_test_tools result what)
    set(missing)
    foreach(entry IN LISTS ARGN)
        string(FIND "${entry}" "=" at)
        string(SUBSTRING "${entry}" 0 ${at} var)
        math(EXPR at "${at} + 1")
        string(SUBSTRING "${entry}" ${at} -1 program)
        find_program(${var} ${program})
        if(NOT ${var})
            list(APPEND missing ${program})
        endif()
    endforeach()
    if(missing)
        list(JOIN missing ", " missing)
        message(STATUS "${missing} not found: ${what} left out")
        set(${result} FALSE PARENT_SCOPE)
    else()
        set(${result} TRUE PARENT_SCOPE)
    endif()
endfunction()
