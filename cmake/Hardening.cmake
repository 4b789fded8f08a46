# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# Release builds are hardened as Debian builds its packages: stack protector,
# fortified C library calls, stack clash protection, control-flow protection,
# full RELRO with immediate binding, position-independent executables. Flags
# from the environment (CXXFLAGS, CPPFLAGS, LDFLAGS, as dpkg-buildflags
# exports them) come first and are kept; a flag is added only where they do
# not already decide it, so that -fno-stack-protector or -D_FORTIFY_SOURCE=2
# given there stay as given. Release builds also keep debug symbols, which
# the package moves into a separate -dbgsym package.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

set(MULTIPLES_HARDENING_COMPILE)
set(MULTIPLES_HARDENING_LINK)
set(given "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_RELEASE}")
set(given_link "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS}")

# Adds `flag` unless the given flags match `decided_by`, when the compiler
# takes it.
function(multiples_harden flag decided_by)
    if(given MATCHES "${decided_by}")
        return()
    endif()
    string(MAKE_C_IDENTIFIER "MULTIPLES_HAS${flag}" known)
    check_cxx_compiler_flag("${flag}" ${known})
    if(${known})
        list(APPEND MULTIPLES_HARDENING_COMPILE "${flag}")
        set(MULTIPLES_HARDENING_COMPILE "${MULTIPLES_HARDENING_COMPILE}" PARENT_SCOPE)
    endif()
endfunction()

multiples_harden(-fstack-protector-strong "-f(no-)?stack-protector")
multiples_harden(-fstack-clash-protection "-f(no-)?stack-clash-protection")
multiples_harden(-fcf-protection "-f(no-)?cf-protection")
multiples_harden(-g "(^| )-g")
# Compressed debug sections: a third of the size in the build tree and in
# the -dbgsym package; gdb reads them as they are.
if(NOT given MATCHES "(^| )-g0")
    multiples_harden(-gz "(^| )-gz")
    if("-gz" IN_LIST MULTIPLES_HARDENING_COMPILE)
        list(APPEND MULTIPLES_HARDENING_LINK -gz)
    endif()
endif()

# _FORTIFY_SOURCE=3 where the compiler can tell object sizes at run time
# (GCC 12, clang 16), 2 otherwise. Fortification needs optimisation, which
# release builds have.
if(NOT given MATCHES "_FORTIFY_SOURCE")
    check_cxx_source_compiles("
        #include <cstddef>
        int main(int argc, char**) { char b[8]; return static_cast<int>(__builtin_dynamic_object_size(b + argc, 0)); }"
        MULTIPLES_HAS_DYNAMIC_OBJECT_SIZE)
    if(MULTIPLES_HAS_DYNAMIC_OBJECT_SIZE)
        list(APPEND MULTIPLES_HARDENING_COMPILE -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
    else()
        list(APPEND MULTIPLES_HARDENING_COMPILE -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
    endif()
endif()

if(NOT given_link MATCHES "-z,?relro")
    list(APPEND MULTIPLES_HARDENING_LINK -Wl,-z,relro)
endif()
if(NOT given_link MATCHES "-z,?(now|lazy)")
    list(APPEND MULTIPLES_HARDENING_LINK -Wl,-z,now)
endif()

# Position-independent code and executables everywhere (Debian's compilers
# make them anyway; this makes it sure for others).
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(NOT MULTIPLES_SANITIZE)
    add_compile_options("$<$<CONFIG:Release>:${MULTIPLES_HARDENING_COMPILE}>")
    add_link_options("$<$<CONFIG:Release>:${MULTIPLES_HARDENING_LINK}>")
endif()
message(STATUS "Hardening of release builds: ${MULTIPLES_HARDENING_COMPILE} ${MULTIPLES_HARDENING_LINK}")
