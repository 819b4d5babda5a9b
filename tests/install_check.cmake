# Installs the build into a scratch prefix and checks that both programs,
# both manual pages, the bash completion and the English catalog land in
# their conventional places and that the installed zarnik runs.
set(prefix "${BUILD_DIR}/install-check")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f bin/zarnik bin/dump2rom bin/zarnik-asm share/man/man1/zarnik.1.gz share/man/man1/dump2rom.1.gz
          share/man/man1/zarnik-asm.1.gz share/bash-completion/completions/zarnik-asm
          share/doc/zarnik/copyright share/doc/zarnik/changelog.gz
          share/bash-completion/completions/zarnik share/bash-completion/completions/dump2rom
          share/locale/en/LC_MESSAGES/zarnik.mo)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
execute_process(COMMAND "${prefix}/bin/zarnik" --version OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "Zarnik V2.1\n")
  message(FATAL_ERROR "installed zarnik --version gave ${rc}: ${out}")
endif()
# The installed program finds the installed catalog, wherever the prefix.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=ZARNIK_LOCALEDIR LC_ALL=C
                        "${prefix}/bin/zarnik" --lang en --help
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^Usage: zarnik")
  message(FATAL_ERROR "installed zarnik --lang en --help gave ${rc}: ${out}")
endif()
file(REMOVE_RECURSE "${prefix}")
