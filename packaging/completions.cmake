# Writes the completion scripts the built program prints: DIR/tavro (bash),
# DIR/_tavro (zsh), DIR/tavro.fish.
# Usage: cmake -DPROGRAM=... -DDIR=... -P completions.cmake
file(MAKE_DIRECTORY "${DIR}")
foreach(pair IN ITEMS "bash;tavro" "zsh;_tavro" "fish;tavro.fish")
  list(GET pair 0 shell)
  list(GET pair 1 name)
  execute_process(COMMAND "${PROGRAM}" completion ${shell} OUTPUT_FILE "${DIR}/${name}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    file(REMOVE "${DIR}/${name}")
    message(FATAL_ERROR "tavro completion ${shell} failed: ${rc}")
  endif()
endforeach()
