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
# The install script puts it there itself when it runs on Debian or one of
# its derivatives; a package made elsewhere gets it moved here.
set(zsh_from ${root}/${CPACK_ZARN_DATADIR}/zsh/site-functions)
set(zsh_to ${root}/${CPACK_ZARN_DATADIR}/zsh/vendor-completions)
if(NOT EXISTS ${zsh_to}/_zarn)
  if(NOT EXISTS ${zsh_from}/_zarn)
    message(FATAL_ERROR "the zsh completion is not staged in ${zsh_from} (is ZARN_ZSH_COMPLETION_DIR set?)")
  endif()
  file(MAKE_DIRECTORY ${zsh_to})
  file(RENAME ${zsh_from}/_zarn ${zsh_to}/_zarn)
  # The folder it came from held nothing else; an empty folder in a package
  # is left behind by nobody's files.
  file(REMOVE_RECURSE ${zsh_from})
endif()

# The compiler's identification in the binary's .comment section is of no
# use at run time; Debian's own packaging tools strip it too.
if(CPACK_ZARN_OBJCOPY)
  execute_process(COMMAND ${CPACK_ZARN_OBJCOPY} --remove-section=.comment ${root}/bin/zarn
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "objcopy could not remove the .comment section of zarn")
  endif()
endif()

# What lintian is told to expect of a package that is built from the
# sources rather than uploaded to Debian.
set(overrides ${root}/${CPACK_ZARN_DATADIR}/lintian/overrides)
file(MAKE_DIRECTORY ${overrides})
file(COPY_FILE ${CPACK_ZARN_OVERRIDES} ${overrides}/zarn)
file(CHMOD ${overrides}/zarn PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
