# Run by cpack on the staged files of each package, before it is made:
# manual pages compressed, and a changelog beside each package's copyright
# file, as Debian wants them.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(file MATCHES "/share/man/man[1-9]/[^/]+\\.[1-9]$")
    execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
  elseif(file MATCHES "/share/doc/[^/]+/copyright$")
    get_filename_component(folder "${file}" DIRECTORY)
    execute_process(COMMAND gzip -9nc "${CPACK_QUADROVEX_CHANGELOG}" OUTPUT_FILE "${folder}/changelog.gz"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
