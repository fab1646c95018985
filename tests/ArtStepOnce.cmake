# Builds the art folder's targets with Unix Makefiles in parallel, three times from clean, with a
# stand-in generator that fails when two drawings overlap; each build must succeed and leave a
# whole art folder in the build tree and in the VST3 bundle.
#   cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder> -P ArtStepOnce.cmake

find_program(make_program NAMES make gmake REQUIRED)
set(build "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")

execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release
            -DTESK_BUILD_TESTS=OFF -DTESK_BUILD_BENCH=OFF
            "-DTESK_ARTGEN_COMMAND=${CMAKE_COMMAND};-P;${SOURCE_DIR}/tests/fakes/FakeArtgen.cmake"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "configure failed:\n${output}")
endif()

foreach(round 1 2 3)
    # The folder's "all", as a whole-tree parallel build reaches it.
    execute_process(COMMAND "${make_program}" -C "${build}/tools/artgen" -j 6
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "build ${round} failed:\n${output}")
    endif()

    file(GLOB bundles "${build}/TeskSynth_artefacts/Release/VST3/*.vst3")
    foreach(folder "${build}/tools/artgen/ui" "${bundles}/Contents/Resources/ui")
        foreach(file contracts.json knob.png)
            if(NOT EXISTS "${folder}/${file}")
                message(FATAL_ERROR "build ${round} left no ${file} in ${folder}:\n${output}")
            endif()
        endforeach()
    endforeach()

    execute_process(COMMAND "${make_program}" -C "${build}/tools/artgen" clean OUTPUT_QUIET ERROR_QUIET)
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
