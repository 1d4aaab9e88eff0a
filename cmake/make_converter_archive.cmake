# Run with cmake -P: lays out the converter folder, zips it and writes the archive's address and digest
# into the build settings. Inputs: PANDOC FILTER DATA_DIR STYLE ARCHIVE TEMPLATE OUTPUT.
get_filename_component(work ${ARCHIVE} DIRECTORY)
set(layout ${work}/layout)
file(REMOVE_RECURSE ${layout})
file(MAKE_DIRECTORY ${layout})
file(COPY_FILE ${PANDOC} ${layout}/pandoc)
file(COPY_FILE ${FILTER} ${layout}/pandoc-crossref)
file(CHMOD ${layout}/pandoc ${layout}/pandoc-crossref
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(COPY_FILE ${DATA_DIR}/ref.bib ${layout}/ref.bib)
file(COPY_FILE ${DATA_DIR}/default.yaml ${layout}/default.yaml)
file(COPY_FILE ${STYLE} ${layout}/china-national-standard-gb-t-7714-2015-numeric.csl)
execute_process(COMMAND ${PANDOC} --print-default-data-file reference.docx
  OUTPUT_FILE ${layout}/ref.docx COMMAND_ERROR_IS_FATAL ANY)

set(names pandoc pandoc-crossref ref.bib default.yaml china-national-standard-gb-t-7714-2015-numeric.csl ref.docx)
file(REMOVE ${ARCHIVE})
# A fixed time stamp keeps the digest the same when nothing inside changed.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ARCHIVE} --format=zip "--mtime=2020-01-01 00:00:00 UTC" ${names}
  WORKING_DIRECTORY ${layout} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${layout})

file(SHA256 ${ARCHIVE} PENVARA_CONVERTER_ARCHIVE_SHA256)
set(PENVARA_CONVERTER_ARCHIVE_URL "file://${ARCHIVE}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
