# Runs zarnik on the bundled sample with a transcript's input and compares
# its output, byte for byte, with the transcript's expected output.
#   cmake -DZARNIK=... -DDUMP2ROM=... -DSAMPLE=examples -DIN=x.in -DOUT=x.out
#         -DWORK=dir [-DREBASE=ON] [-DWRAPPER=cmd] [-DARGS=args]
#         [-DENVIRONMENT=NAME=value...] [-DRUNS=x.args] -P run_transcript.cmake
# REBASE=ON rewrites the expected output; review it with git diff. ARGS are
# zarnik's arguments, ENVIRONMENT entries for its environment as cmake -E
# env takes them (NAME=value, --unset=NAME).
#
# RUNS, a file of command lines, makes the session one run of zarnik a
# line, each with ARGS and then the line's arguments, and each with the
# input: their standard output and error, in turn, make the output, each
# run followed by its exit status where it is not 0.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${SAMPLE}/ENTR48.ADD" "${SAMPLE}/UENTR48.ADD" DESTINATION "${WORK}")
execute_process(COMMAND "${DUMP2ROM}" "${SAMPLE}/sample.dump" "${WORK}/ROM48.BIN"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dump2rom failed on the sample: ${rc}")
endif()
# WRAPPER: a command to run zarnik under, e.g. valgrind with its options.
separate_arguments(wrapper UNIX_COMMAND "${WRAPPER}")
separate_arguments(args UNIX_COMMAND "${ARGS}")
separate_arguments(environment UNIX_COMMAND "${ENVIRONMENT}")
if(ENVIRONMENT MATCHES "LANG=en_US.UTF-8")
  execute_process(COMMAND locale -a OUTPUT_VARIABLE locales)
  if(NOT locales MATCHES "en_US.utf8|en_US.UTF-8")
    message(FATAL_ERROR "the locale en_US.UTF-8 is missing: scripts/setup.sh --tests generates it")
  endif()
endif()
if(RUNS)
  file(STRINGS "${RUNS}" runs)
  file(WRITE "${WORK}/actual.out" "")
  foreach(run IN LISTS runs)
    separate_arguments(run_args UNIX_COMMAND "${run}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${environment} ${wrapper} "${ZARNIK}" ${args} ${run_args}
                    WORKING_DIRECTORY "${WORK}"
                    INPUT_FILE "${IN}" OUTPUT_FILE "${WORK}/run.out" ERROR_FILE "${WORK}/run.out"
                    RESULT_VARIABLE rc)
    file(READ "${WORK}/run.out" said)
    file(APPEND "${WORK}/actual.out" "${said}")
    if(NOT rc EQUAL 0)
      file(APPEND "${WORK}/actual.out" "[status ${rc}]\n")
    endif()
  endforeach()
else()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${environment} ${wrapper} "${ZARNIK}" ${args}
                  WORKING_DIRECTORY "${WORK}"
                  INPUT_FILE "${IN}" OUTPUT_FILE "${WORK}/actual.out" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "zarnik ended with status ${rc}")
  endif()
endif()
if(REBASE)
  file(COPY_FILE "${WORK}/actual.out" "${OUT}")
  return()
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/actual.out" "${OUT}"
                RESULT_VARIABLE differ)
if(differ)
  execute_process(COMMAND diff -u "${OUT}" "${WORK}/actual.out")
  message(FATAL_ERROR "output differs from ${OUT}")
endif()
