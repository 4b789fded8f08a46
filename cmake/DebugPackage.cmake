# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# Run by CPack after it has built the packages: the debug symbols' package
# (.ddeb) made whole, as Debian's -dbgsym packages are. CPack 3.25 lists its
# files in md5sums by the paths of its own staging tree, so that dpkg
# --verify finds none of them and lintian none of its files listed; and it
# gives the package no documentation folder, so no copyright and no
# changelog. The package is unpacked, its md5sums made again from its
# files by their paths in the package, its documentation folder made a
# link to the main package's (which it depends on at the same version), and
# it is packed again.
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(MD5SUM md5sum REQUIRED)

set(packages ${CPACK_PACKAGE_FILES})
list(FILTER packages INCLUDE REGEX "\\.ddeb$")
foreach(package IN LISTS packages)
    get_filename_component(name "${package}" NAME_WE)
    set(tree "${CPACK_TOPLEVEL_DIRECTORY}/ddeb-${name}")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND ${DPKG_DEB} --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${DPKG_DEB} --field "${package}" Package Depends
                    OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCH "Package: ([^\n]+)" _ "${fields}")
    set(debug_name "${CMAKE_MATCH_1}")
    string(REGEX MATCH "Depends: ([^ \n]+) \\(=" _ "${fields}")
    set(main_name "${CMAKE_MATCH_1}")
    if(NOT debug_name OR NOT main_name)
        message(FATAL_ERROR "${package}: no package name, or no dependency on its main package")
    endif()

    # The documentation: a link to the main package's, as Debian's are.
    file(MAKE_DIRECTORY "${tree}/usr/share/doc")
    file(CREATE_LINK "${main_name}" "${tree}/usr/share/doc/${debug_name}" SYMBOLIC)

    # md5sums by the files' paths in the package, sorted.
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/usr/*")
    set(regular)
    foreach(file IN LISTS files)
        if(NOT IS_SYMLINK "${tree}/${file}")
            list(APPEND regular "${file}")
        endif()
    endforeach()
    list(SORT regular)
    execute_process(COMMAND ${MD5SUM} -- ${regular} WORKING_DIRECTORY "${tree}"
                    OUTPUT_FILE "${tree}/DEBIAN/md5sums" COMMAND_ERROR_IS_FATAL ANY)
    file(CHMOD "${tree}/DEBIAN/md5sums" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

    file(REMOVE "${package}")
    execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zxz --build "${tree}" "${package}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
endforeach()
