# The tests of a Windows cross build: the same GoogleTest suites as on the
# build machine wherever they reach platform code (files, collation, the
# module's load, log and threads), built with the cross toolchain and run
# under Wine, one Wine process per test program. Included by CMakeLists.txt.

# GoogleTest from its sources (Debian's package "googletest"), built with
# the cross toolchain: GTest::gtest_main.
set(MARVOY_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${MARVOY_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Wine maps the build machine's root directory to drive Z:.
set(MARVOY_FIXTURES Z:${CMAKE_CURRENT_SOURCE_DIR}/fixtures)

add_library(marvoy_test_support STATIC ${MARVOY_SHARED_SUPPORT_SOURCES})
target_include_directories(marvoy_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(marvoy_test_support PUBLIC marvoy_core)

add_executable(foundation_tests ${MARVOY_SHARED_FOUNDATION_TESTS} platform/win32_file_system_test.cpp)
target_link_libraries(foundation_tests PRIVATE marvoy_core marvoy_test_support GTest::gtest_main)
target_compile_definitions(foundation_tests PRIVATE MARVOY_FIXTURES="${MARVOY_FIXTURES}")

add_executable(database_tests ${MARVOY_SHARED_DATABASE_TESTS})
target_link_libraries(database_tests PRIVATE marvoy_core marvoy_test_support GTest::gtest_main)
target_compile_definitions(database_tests PRIVATE MARVOY_FIXTURES="${MARVOY_FIXTURES}")

# The Windows test host: loads the real MARVOYFILTER.dll with LoadLibraryA.
add_executable(filter_module_tests ${MARVOY_SHARED_FILTER_MODULE_TESTS} filter/filter_module_win32_test.cpp)
target_link_libraries(filter_module_tests PRIVATE marvoy_isapi_host marvoy_test_support GTest::gtest_main)
target_compile_definitions(filter_module_tests PRIVATE
  MARVOY_FIXTURES="${MARVOY_FIXTURES}" MARVOY_FILTER_MODULE="Z:$<TARGET_FILE:marvoy_filter>")
add_dependencies(filter_module_tests marvoy_filter)

# A Wine prefix of this build's own, made once before the first test;
# its server is stopped after the last.
set(MARVOY_WINE ${CMAKE_CURRENT_SOURCE_DIR}/support/wine_run.sh ${CMAKE_BINARY_DIR}/wineprefix)
add_test(NAME Wine.Prefix COMMAND ${MARVOY_WINE} --start)
add_test(NAME Wine.Stop COMMAND ${MARVOY_WINE} --stop)
set_tests_properties(Wine.Prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(Wine.Stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)

foreach(program foundation_tests database_tests filter_module_tests)
  add_test(NAME Wine.${program} COMMAND ${MARVOY_WINE} $<TARGET_FILE:${program}> --gtest_brief=1)
  set_tests_properties(Wine.${program} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)
endforeach()

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(MARVOY_DLL_MACHINE i386)
else()
  set(MARVOY_DLL_MACHINE x86-64)
endif()
add_test(NAME FilterModule.DllExportsTheIsapiFunctionsAndImportsOnlySystemDlls
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/filter/check_dll_tables.sh ${CMAKE_OBJDUMP}
          $<TARGET_FILE:marvoy_filter> ${MARVOY_DLL_MACHINE})

# The sample requests give the same headers through this DLL as through the
# Linux module of a native build (scripts/build.sh release), when there is one.
set(MARVOY_NATIVE_BUILD ${PROJECT_SOURCE_DIR}/build/release CACHE PATH
  "A native build whose module the Windows DLL must agree with")
add_test(NAME Wine.SampleRequestsGiveTheHeadersOfTheLinuxModule
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/filter/compare_hosts.sh ${MARVOY_NATIVE_BUILD}
          ${MARVOY_WINE} $<TARGET_FILE:marvoy-isapi-host> $<TARGET_FILE:marvoy_filter>
          ${PROJECT_SOURCE_DIR}/examples)
set_tests_properties(Wine.SampleRequestsGiveTheHeadersOfTheLinuxModule PROPERTIES
  FIXTURES_REQUIRED wine TIMEOUT 300 SKIP_RETURN_CODE 77)
