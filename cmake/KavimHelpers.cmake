# Shared build settings of KavimRel: warnings, sanitizers, precompiled Qt headers, test registration.
include(GoogleTest)

set(KAVIM_QT_PCH_HEADERS
  <QtCore/QtCore>
  <QtGui/QtGui>
  <QtWidgets/QtWidgets>
  <QtSql/QtSql>
  <vector> <string> <memory> <optional> <functional> <algorithm>)

# The Qt modules whose headers are precompiled. GCC uses a precompiled header only where the same
# macros are defined as when it was built, so every target that reuses it defines all of them.
set(KAVIM_PCH_QT_DEFINITIONS QT_CORE_LIB QT_GUI_LIB QT_WIDGETS_LIB QT_SQL_LIB QT_PRINTSUPPORT_LIB)

# kavim_add_pch_host() : the target kavim_pch, which builds the Qt precompiled header once for
# every library of the program (each library reuses it instead of building its own copy).
function(kavim_add_pch_host)
  add_library(kavim_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/PchAnchor.cpp)
  set_target_properties(kavim_pch PROPERTIES AUTOMOC OFF AUTORCC OFF)
  target_link_libraries(kavim_pch PRIVATE Qt6::Widgets Qt6::Sql Qt6::PrintSupport)
  kavim_target_defaults(kavim_pch NO_PCH)
  target_compile_definitions(kavim_pch PRIVATE ${KAVIM_PCH_QT_DEFINITIONS})
  target_precompile_headers(kavim_pch PRIVATE ${KAVIM_QT_PCH_HEADERS})
endfunction()

# kavim_target_defaults(target [NO_PCH])
# Warnings for our code, optional sanitizers, and the shared Qt precompiled header.
function(kavim_target_defaults target)
  cmake_parse_arguments(K "NO_PCH" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra>)
  target_compile_definitions(${target} PRIVATE
    QT_DISABLE_DEPRECATED_UP_TO=0x050F00)
  if(KAVIM_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(NOT K_NO_PCH)
    target_compile_definitions(${target} PRIVATE ${KAVIM_PCH_QT_DEFINITIONS})
    target_precompile_headers(${target} REUSE_FROM kavim_pch)
  endif()
endfunction()

# kavim_glob_sources(out_var dir...) : every .cpp/.h/.qrc below the given folders.
# New files are picked up at the next build (CONFIGURE_DEPENDS).
function(kavim_glob_sources out)
  set(all)
  foreach(d ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${d}/*.cpp ${d}/*.h ${d}/*.qrc ${d}/*.ui)
    list(APPEND all ${found})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# kavim_add_gtest(name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [SERIAL])
# A GoogleTest executable whose cases are registered one by one in CTest. SERIAL runs its cases
# alone (cases whose time limits a loaded machine would overrun).
# Widgets run offscreen; the tests find the repository through KAVIM_SOURCE_DIR.
function(kavim_add_gtest name)
  cmake_parse_arguments(T "SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Widgets Qt6::Sql Qt6::PrintSupport Qt6::Network kavim_qttest GTest::gtest GTest::gmock kavim_testsupport)
  kavim_target_defaults(${name} NO_PCH)
  # One precompiled header (Qt + GoogleTest) serves every test program.
  target_precompile_headers(${name} REUSE_FROM kavim_test_pch)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES
      LABELS "${T_LABELS}"
      TIMEOUT ${T_TIMEOUT}
      RUN_SERIAL ${T_SERIAL}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KAVIM_SOURCE_DIR=${PROJECT_SOURCE_DIR};KAVIM_BINARY_DIR=${PROJECT_BINARY_DIR};ISC_USER=SYSDBA;LC_ALL=C.UTF-8")
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt, except those named.
function(kavim_add_child_folders)
  set(_skip ${ARGN})
  file(GLOB _kavim_children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _kavim_children)
  foreach(_c ${_kavim_children})
    get_filename_component(_cn ${_c} NAME)
    if(IS_DIRECTORY ${_c} AND EXISTS ${_c}/CMakeLists.txt AND NOT _cn IN_LIST _skip)
      add_subdirectory(${_c})
    endif()
  endforeach()
endfunction()

# kavim_add_module(name DIRS folder... [EXCLUDE regex...] [LIBS lib...] [UNITY])
# A static library of every source below the folders; include root is src/.
# A module with no source yet is an interface library, so the tree always configures.
# UNITY compiles its sources in batches (KAVIM_UNITY_BUILD): for libraries of many small files
# whose headers and templates cost more than their own code. The report windows stay one file
# per unit, so that changing a window recompiles that window alone.
function(kavim_add_module name)
  cmake_parse_arguments(M "UNITY" "" "DIRS;EXCLUDE;LIBS" ${ARGN})
  kavim_glob_sources(srcs ${M_DIRS})
  foreach(rx ${M_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${rx}")
  endforeach()
  set(has_cpp FALSE)
  foreach(s ${srcs})
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${M_LIBS})
    kavim_target_defaults(${name})
    if(M_UNITY AND KAVIM_UNITY_BUILD)
      set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${M_LIBS})
  endif()
endfunction()

# kavim_check_layer(DIRS folder... FORBID folder...)
# Fails the configuration when a source below DIRS (relative to src/) includes a header from
# one of the FORBID folders: the layers above it.
function(kavim_check_layer)
  cmake_parse_arguments(L "" "" "DIRS;FORBID" ${ARGN})
  list(JOIN L_FORBID "|" forbidden)
  foreach(d ${L_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${d}/*.cpp ${PROJECT_SOURCE_DIR}/src/${d}/*.h)
    foreach(f ${found})
      file(STRINGS ${f} bad REGEX "^[ \t]*#[ \t]*include[ \t]+\"(${forbidden})/")
      if(bad)
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
        message(FATAL_ERROR "${rel} reaches a layer above its own: ${bad}")
      endif()
    endforeach()
  endforeach()
endfunction()
