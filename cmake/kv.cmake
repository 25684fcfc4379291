# Helpers shared by every module's CMakeLists.

# kv_test(NAME name SOURCES ... LIBS ... [LABELS ...] [ENV ...] [LOCKS ...] [OWN_DISPLAY])
# One GoogleTest executable, its cases discovered into CTest. Tests labelled "gtk" need a
# display and the real engine; scripts/test runs them under xvfb-run. LOCKS names resources no
# two tests may hold at once. OWN_DISPLAY runs each case on a display of its own: tests that
# type real keys need the keyboard focus, which windows of parallel tests would take away.
function(kv_test)
  cmake_parse_arguments(T "OWN_DISPLAY" "NAME" "SOURCES;LIBS;LABELS;ENV;LOCKS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_OWN_DISPLAY)
    set_target_properties(${T_NAME} PROPERTIES
      CROSSCOMPILING_EMULATOR "xvfb-run;-a;-s;-screen 0 1600x1000x24")
    # One at a time: parallel xvfb-run -a starts can pick the same display number.
    list(APPEND T_LOCKS own_display)
  endif()
  # The tests' signing keys (tests/support) stand in for the user build's ones.
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock Threads::Threads
                        $<TARGET_NAME_IF_EXISTS:kv_test_release_key> $<TARGET_NAME_IF_EXISTS:kv_test_catalog_key>)
  target_compile_definitions(${T_NAME} PRIVATE KV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(props "")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_ENV)
    list(APPEND props ENVIRONMENT "${T_ENV}")
  endif()
  if(T_LOCKS)
    list(APPEND props RESOURCE_LOCK "${T_LOCKS}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# kv_bench(NAME name SOURCES ... LIBS ...): one Google Benchmark executable (not a test).
function(kv_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main
                        $<IF:$<TARGET_EXISTS:kv_test_release_key>,kv_test_release_key,kv_update_release_key>
                        $<IF:$<TARGET_EXISTS:kv_test_catalog_key>,kv_test_catalog_key,kv_extensions_catalog_key>)
  target_compile_definitions(${B_NAME} PRIVATE KV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# kv_module(NAME name DIR dir LIBS ...): one static library of every .cpp under `dir`
# (recursively, excluding `EXCLUDE` globs). Sources are globbed so that adding a file needs no
# edit here; the link list is the module's dependency list.
function(kv_module)
  cmake_parse_arguments(M "" "NAME;DIR" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${M_DIR}/*.cpp)
  foreach(pattern IN LISTS M_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${pattern}")
  endforeach()
  if(srcs)
    add_library(${M_NAME} STATIC ${srcs})
    target_include_directories(${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${M_NAME} PUBLIC ${M_LIBS})
  else()
    add_library(${M_NAME} INTERFACE)
    target_include_directories(${M_NAME} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${M_NAME} INTERFACE ${M_LIBS})
  endif()
endfunction()

# kv_test_dir(LIBS ... [LABELS ...] [ENV ...] [EXCLUDE regex ...]): every *_test.cpp of the
# calling folder becomes its own test executable linked to LIBS.
function(kv_test_dir)
  cmake_parse_arguments(D "" "" "LIBS;LABELS;ENV;EXCLUDE" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(pattern IN LISTS D_EXCLUDE)
    list(FILTER tests EXCLUDE REGEX "${pattern}")
  endforeach()
  get_filename_component(module ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(t IN LISTS tests)
    get_filename_component(stem ${t} NAME_WE)
    kv_test(NAME ${module}_${stem} SOURCES ${t} LIBS ${D_LIBS} LABELS ${D_LABELS} ENV ${D_ENV})
  endforeach()
endfunction()
