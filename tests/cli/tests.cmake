find_program(QUORVIN_PYTHON3_CLI python3)
if(QUORVIN_PYTHON3_CLI AND TARGET quorvin-cli)
  add_test(NAME cli_commands
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/cli_checks.sh $<TARGET_FILE:quorvin-cli> ${CMAKE_SOURCE_DIR}/examples)
  set_tests_properties(cli_commands PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endif()

# The merge comparison runs the built quorvin-cli and prints boxes as the command line does.
if(TARGET tst_cli_merge AND TARGET quorvin-cli)
  target_sources(tst_cli_merge PRIVATE ${CMAKE_SOURCE_DIR}/src/cli/ConsoleDialogs.cpp)
  add_dependencies(tst_cli_merge quorvin-cli)
endif()

# The merged modules are imported by Python after quorvin-cli wrote them.
if(TARGET tst_merge_meaning AND TARGET quorvin-cli)
  add_dependencies(tst_merge_meaning quorvin-cli)
endif()

# The output device of quorvin-cli, and the command itself printing a huge title.
if(TARGET tst_clipped_lines AND TARGET quorvin-cli)
  target_sources(tst_clipped_lines PRIVATE ${CMAKE_SOURCE_DIR}/src/cli/ClippedLines.cpp)
  add_dependencies(tst_clipped_lines quorvin-cli)
endif()
