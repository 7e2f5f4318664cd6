# Run by cpack after the files are installed into its staging folder and
# before the Debian package is made of them: the manual page is compressed
# and the copyright file and changelog are added, as Debian policy asks;
# the zsh completion moves to the folder that Debian's zsh searches.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
if(NOT EXISTS ${root}/bin/zarn)
  message(FATAL_ERROR "zarn is not staged in ${root}")
endif()

find_program(gzip_program gzip REQUIRED)

# gzip -9n: the best compression and no name or time stamp in the header,
# so that the same sources give the same package.
function(zarn_gzip source target)
  execute_process(COMMAND ${gzip_program} -9nc ${source}
                  OUTPUT_FILE ${target} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${source} failed")
  endif()
  file(CHMOD ${target} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

set(manual ${root}/${CPACK_ZARN_MANDIR}/man1/zarn.1)
zarn_gzip(${manual} ${manual}.gz)
file(REMOVE ${manual})

set(doc ${root}/${CPACK_ZARN_DOCDIR})
file(MAKE_DIRECTORY ${doc})
file(COPY_FILE ${CPACK_ZARN_COPYRIGHT} ${doc}/copyright)
file(CHMOD ${doc}/copyright PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
zarn_gzip(${CPACK_ZARN_CHANGELOG} ${doc}/changelog.Debian.gz)

# Debian's zsh does not search share/zsh/site-functions below /usr (only
# below /usr/local); packages put completions in share/zsh/vendor-completions.
set(zsh_from ${root}/${CPACK_ZARN_DATADIR}/zsh/site-functions)
set(zsh_to ${root}/${CPACK_ZARN_DATADIR}/zsh/vendor-completions)
file(MAKE_DIRECTORY ${zsh_to})
file(RENAME ${zsh_from}/_zarn ${zsh_to}/_zarn)
file(REMOVE ${zsh_from})
