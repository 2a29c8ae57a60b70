# The Python helper's own tests, run with the interpreter the build finds.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME python_service
           COMMAND ${Python3_EXECUTABLE} -m unittest -v test_quorvin_service test_quorvin_completion
           WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(python_service PROPERTIES
    ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/python;PYTHONDONTWRITEBYTECODE=1;XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache/python_service")
  add_test(NAME python_check
           COMMAND ${Python3_EXECUTABLE} -m unittest -v test_quorvin_check
           WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  # a check that stalls on some text fails here instead of holding the run
  set_tests_properties(python_check PROPERTIES TIMEOUT 120
    ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/python;PYTHONDONTWRITEBYTECODE=1")
endif()
if(Python3_Interpreter_FOUND)
  add_test(NAME python_import
           COMMAND ${Python3_EXECUTABLE} -m unittest -v test_quorvin_import
           WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(python_import PROPERTIES
    ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/python;PYTHONDONTWRITEBYTECODE=1")
endif()
