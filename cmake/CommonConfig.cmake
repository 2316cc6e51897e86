# One place for the language standard, warnings and sanitizers of every target.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

option(VKR_WERROR "Treat compiler warnings as errors (scripts/test.sh and CI turn it on)" OFF)
option(VKR_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VKR_TSAN "Build with ThreadSanitizer" OFF)
if(VKR_SANITIZE AND VKR_TSAN)
  message(FATAL_ERROR "VKR_SANITIZE and VKR_TSAN cannot be combined")
endif()

add_library(vkr_common_flags INTERFACE)
target_compile_options(vkr_common_flags INTERFACE -Wall -Wextra)
if(VKR_WERROR)
  target_compile_options(vkr_common_flags INTERFACE -Werror)
endif()
if(VKR_SANITIZE)
  target_compile_options(vkr_common_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(vkr_common_flags INTERFACE -fsanitize=address,undefined)
endif()
if(VKR_TSAN)
  target_compile_options(vkr_common_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vkr_common_flags INTERFACE -fsanitize=thread)
endif()

# vkr_add_library(name SOURCES...) : a core library with the common flags and the
# project root on its include path, so headers are included as "platform/CodePage.h".
function(vkr_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC vkr_common_flags)
endfunction()

# vkr_add_test(name SOURCES... LIBS libs... [OWN_MAIN]) : a GoogleTest executable
# linked with tests/common and registered with CTest, one CTest test per case.
# OWN_MAIN: the sources bring their own main.
function(vkr_add_test name)
  cmake_parse_arguments(T "OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vkr_test_common vkr_common_flags GTest::gtest GTest::gmock)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300 LABELS ${name})
endfunction()
