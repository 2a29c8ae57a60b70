find_program(QUORVIN_DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(QUORVIN_PYTHON3_INSTALL python3)
if(QUORVIN_DESKTOP_FILE_VALIDATE AND QUORVIN_PYTHON3_INSTALL)
  add_test(NAME install_layout
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/install_checks.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(install_layout PROPERTIES TIMEOUT 120)
endif()
