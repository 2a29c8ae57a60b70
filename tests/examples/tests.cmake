find_program(QUORVIN_PYTHON3 python3)
if(QUORVIN_PYTHON3 AND TARGET quorvin-cli)
  add_test(NAME examples_merge_and_pass
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_examples.sh $<TARGET_FILE:quorvin-cli> ${CMAKE_SOURCE_DIR}/examples)
  set_tests_properties(examples_merge_and_pass PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endif()
