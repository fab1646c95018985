# Fails when a file includes a header from a layer above its own, or when the engine reaches for a
# JUCE module beyond core, audio basics, audio formats and dsp.
#   cmake -DSOURCE_DIR=<repository> -P LayerIncludes.cmake

set(rules
    # folder          forbidden include pattern
    "engine|#include *\"(processor|midi|pavra3|ui|anneal)/"
    "engine|#include *<juce_(gui_basics|gui_extra|graphics|events|data_structures|audio_processors|audio_utils|audio_devices|cryptography|opengl|osc|video|box2d|product_unlocking|analytics|audio_plugin_client)/"
    "processor|#include *\"(ui/(frame|obj|glass|pages|library|type)|anneal)/"
    "midi|#include *\"(processor|ui|anneal)/"
    "pavra3|#include *\"(processor|midi|engine|ui|anneal)/")

set(failures "")
foreach(rule IN LISTS rules)
    string(FIND "${rule}" "|" split)
    string(SUBSTRING "${rule}" 0 ${split} folder)
    math(EXPR start "${split} + 1")
    string(SUBSTRING "${rule}" ${start} -1 pattern)
    file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(file IN LISTS files)
        file(STRINGS "${file}" hits REGEX "${pattern}")
        foreach(hit IN LISTS hits)
            file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
            string(APPEND failures "  ${relative}: ${hit}\n")
        endforeach()
    endforeach()
endforeach()

if(NOT failures STREQUAL "")
    message(FATAL_ERROR "Includes that cross the layers upwards:\n${failures}")
endif()
message(STATUS "Every include stays within its layer.")
