# SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
#
# SPDX-License-Identifier: Apache-2.0

# Run by CPack on the tree to be packaged, before it splits off the debug
# symbols: the compilers' version notes (.comment) are of no use in an
# installed program, and Debian's packages drop them too.
find_program(OBJCOPY objcopy REQUIRED)
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
foreach(program IN LISTS programs)
    execute_process(COMMAND ${OBJCOPY} --remove-section=.comment "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
