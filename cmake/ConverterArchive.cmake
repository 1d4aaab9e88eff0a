# The cross-reference filter and the converter archive a first export downloads. Unless a release address
# is given, the archive is made here (Debian's pandoc, our filter, the companion files) and offered as a
# file:// address with its digest.
find_program(PANDOC_EXECUTABLE pandoc REQUIRED)

# The filter reads pandoc's JSON document; it accepts only the document version of the pandoc it ships with.
execute_process(COMMAND ${PANDOC_EXECUTABLE} -f markdown -t json INPUT_FILE /dev/null
  OUTPUT_VARIABLE PANDOC_EMPTY_AST COMMAND_ERROR_IS_FATAL ANY)
string(JSON PANDOC_API_MAJOR GET "${PANDOC_EMPTY_AST}" pandoc-api-version 0)
string(JSON PANDOC_API_MINOR GET "${PANDOC_EMPTY_AST}" pandoc-api-version 1)

add_library(crossref_core STATIC src/crossref/ast.cpp src/crossref/crossref.cpp)
target_include_directories(crossref_core PUBLIC src)
target_compile_definitions(crossref_core PUBLIC
  CROSSREF_API_MAJOR=${PANDOC_API_MAJOR} CROSSREF_API_MINOR=${PANDOC_API_MINOR})
target_link_libraries(crossref_core PUBLIC nlohmann_json::nlohmann_json)
add_executable(pandoc-crossref src/crossref/main.cpp)
target_link_libraries(pandoc-crossref PRIVATE crossref_core)

set(PENVARA_CONVERTER_ARCHIVE_URL "" CACHE STRING
  "Address of the converter archive (a release's https address); empty: the archive this build makes")
set(PENVARA_CONVERTER_ARCHIVE_SHA256 "" CACHE STRING "SHA-256 of the archive at PENVARA_CONVERTER_ARCHIVE_URL")

set(CONVERTER_SOURCE_CPP ${CMAKE_BINARY_DIR}/generated/converter_source.cpp)
set(CONVERTER_ARCHIVE ${CMAKE_BINARY_DIR}/converter/pandoc.zip)
set(CONVERTER_STYLE
  /usr/share/citation-style-language/styles/china-national-standard-gb-t-7714-2015-numeric.csl)
if(PENVARA_CONVERTER_ARCHIVE_URL)
  if(NOT PENVARA_CONVERTER_ARCHIVE_SHA256 MATCHES "^[0-9a-fA-F]+$")
    message(FATAL_ERROR "PENVARA_CONVERTER_ARCHIVE_URL needs PENVARA_CONVERTER_ARCHIVE_SHA256 (hexadecimal)")
  endif()
  string(TOLOWER "${PENVARA_CONVERTER_ARCHIVE_SHA256}" PENVARA_CONVERTER_ARCHIVE_SHA256)
  configure_file(src/build_info/build_config_converter.cpp.in ${CONVERTER_SOURCE_CPP} @ONLY)
else()
  add_custom_command(
    OUTPUT ${CONVERTER_ARCHIVE} ${CONVERTER_SOURCE_CPP}
    COMMAND ${CMAKE_COMMAND} -DPANDOC=${PANDOC_EXECUTABLE} -DFILTER=$<TARGET_FILE:pandoc-crossref>
      -DDATA_DIR=${CMAKE_SOURCE_DIR}/src/soft/archive -DSTYLE=${CONVERTER_STYLE}
      -DARCHIVE=${CONVERTER_ARCHIVE} -DTEMPLATE=${CMAKE_SOURCE_DIR}/src/build_info/build_config_converter.cpp.in
      -DOUTPUT=${CONVERTER_SOURCE_CPP} -P ${CMAKE_SOURCE_DIR}/cmake/make_converter_archive.cmake
    DEPENDS pandoc-crossref ${PANDOC_EXECUTABLE} ${CONVERTER_STYLE} ${CMAKE_SOURCE_DIR}/cmake/make_converter_archive.cmake
      ${CMAKE_SOURCE_DIR}/src/soft/archive/ref.bib ${CMAKE_SOURCE_DIR}/src/soft/archive/default.yaml
      ${CMAKE_SOURCE_DIR}/src/build_info/build_config_converter.cpp.in
    COMMENT "Making the converter archive"
    VERBATIM)
endif()
