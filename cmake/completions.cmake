# Shell completion: installed where bash-completion, zsh and fish look for
# the completion of a command they have not loaded yet.
install(FILES ${CMAKE_SOURCE_DIR}/completions/zarn.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zarn)
install(FILES ${CMAKE_SOURCE_DIR}/completions/zarn.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# The zsh completion's folder depends on the install prefix, known only
# when installing: the script chooses it then.
set(ZARN_ZSH_COMPLETION_DIR "" CACHE STRING
    "Folder of the zsh completion, below the install prefix unless absolute (empty: share/zsh/vendor-completions for the prefix /usr on Debian and its derivatives, else share/zsh/site-functions)")
if(EXISTS /etc/debian_version)
  set(zarn_debian_zsh ON)
else()
  set(zarn_debian_zsh OFF)
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/zsh_completion_install.cmake.in
               ${CMAKE_BINARY_DIR}/zsh_completion_install.cmake @ONLY)
install(SCRIPT ${CMAKE_BINARY_DIR}/zsh_completion_install.cmake)

# Each completion tried in its own shell; a shell that is not installed
# makes its test skip.
if(ZARN_BUILD_TESTS)
  find_program(ZARN_PYTHON3 python3)
  foreach(shell IN ITEMS bash zsh fish)
    add_test(NAME completion_${shell}
             COMMAND ${ZARN_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/completion_check.py
                     ${shell} ${CMAKE_SOURCE_DIR}/completions)
    set_tests_properties(completion_${shell} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
  endforeach()
endif()
