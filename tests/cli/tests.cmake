find_program(QUORVIN_PYTHON3_CLI python3)
if(QUORVIN_PYTHON3_CLI AND TARGET quorvin-cli)
  add_test(NAME cli_commands
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/cli_checks.sh $<TARGET_FILE:quorvin-cli> ${CMAKE_SOURCE_DIR}/examples)
  set_tests_properties(cli_commands PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endif()
