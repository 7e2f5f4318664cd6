# Shell completion: installed where bash-completion, zsh and fish look for
# the completion of a command they have not loaded yet.
install(FILES ${CMAKE_SOURCE_DIR}/completions/zarn.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zarn)
install(FILES ${CMAKE_SOURCE_DIR}/completions/_zarn
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
install(FILES ${CMAKE_SOURCE_DIR}/completions/zarn.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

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
