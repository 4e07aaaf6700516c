# Runs one fuzz target for SECONDS from the seeds in SEEDS; new inputs and any crash go to WORK,
# which starts empty on every run. Fails when the fuzzer finds a crash, leak or time-out.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env VT_FUZZ_SCRATCH_DIR=${WORK}/scratch
          ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=8192
          -print_final_stats=1 -artifact_prefix=${WORK}/ ${WORK}/corpus ${SEEDS}
  RESULT_VARIABLE result)
file(REMOVE_RECURSE ${WORK}/scratch)
if(NOT result EQUAL 0)
  file(GLOB artifacts ${WORK}/crash-* ${WORK}/leak-* ${WORK}/timeout-* ${WORK}/oom-*)
  message(FATAL_ERROR "${FUZZER} failed (${result}); inputs kept: ${artifacts}")
endif()
