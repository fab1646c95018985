# A stand-in for tesk_artgen that the build's own test draws with: it takes the real one's
# arguments and refusals, holds the folder for a second, and fails when another drawing of the
# same folder is running.
#   cmake -P FakeArtgen.cmake <art folder> <fonts folder> <wordmark png>

set(folder "${CMAKE_ARGV3}")
set(wordmark "${CMAKE_ARGV5}")

file(LOCK "${folder}.lock" GUARD PROCESS TIMEOUT 0 RESULT_VARIABLE locked)
if(NOT locked STREQUAL "0")
    message(FATAL_ERROR "artgen: ${folder} is being drawn by another run")
endif()

if(EXISTS "${folder}" AND NOT EXISTS "${folder}/contracts.json")
    message(FATAL_ERROR "artgen: ${folder} exists and is not an art folder")
endif()

file(REMOVE_RECURSE "${folder}")
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1)
file(WRITE "${folder}/knob.png" "art")
file(WRITE "${folder}/contracts.json" "{}")
file(WRITE "${wordmark}" "wordmark")
