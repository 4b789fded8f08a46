# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# A Debian package of the installed tree. Its dependencies come from
# dpkg-shlibdeps, so Qt is used from the system and never bundled.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME multiples)
set(CPACK_PACKAGE_VENDOR "The multiples developers")
set(CPACK_PACKAGE_CONTACT "The multiples developers <developers@multiplesofthree.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list the positive multiples of three between two numbers")
# Lines of at most 80 characters: CPack puts each after a blank, as Debian
# writes an extended description.
set(CPACK_PACKAGE_DESCRIPTION
    "A small desktop tool: type two whole numbers and press the button, and it
lists every positive multiple of three between them. The result field holds
answers of any size. Includes multiples-cli, the same search on the command
line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://multiplesofthree.org/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Qt's Wayland platform, for Wayland desktops; X11 works without it. Qt's
# own translations, so that its stock texts (a box's buttons) follow the
# desktop's language; without them they are English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
# The programs are stripped; their debug symbols (release builds have them)
# go into the package multiples-dbgsym (a .ddeb file), under
# /usr/lib/debug/.build-id as Debian's -dbgsym packages have them. CPack
# strips while it moves them out: stripping at install would lose them.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripNotes.cmake)
# ... and is made whole afterwards: md5sums by the paths in the package, the
# main package's documentation (see the file).
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebugPackage.cmake)
# What lintian reports of the package that is no fault (see the file).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME multiples)
include(CPack)
