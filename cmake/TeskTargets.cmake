# The plug-in's shared-code target holds JUCE and every source of ours, compiled once; the
# standalone, the VST3 bundle, the tests and the benchmarks all link that one library.

set(TESK_SOURCE_DIRS processor engine pavra3 midi ui anneal)

# JUCE's recommended GCC warning set, applied to our own sources only.
set(TESK_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wstrict-aliasing -Wuninitialized -Wunused-parameter -Wsign-compare
    -Wsign-conversion -Wunreachable-code -Wcast-align -Wno-implicit-fallthrough
    -Wno-maybe-uninitialized -Wno-ignored-qualifiers -Wswitch-enum -Wredundant-decls
    -Wno-strict-overflow -Wshadow -Woverloaded-virtual -Wreorder -Wzero-as-null-pointer-constant)
if(TESK_WERROR)
    list(APPEND TESK_WARNING_FLAGS -Werror)
endif()

# The factory banks and the preset catalogue, compiled in under names made from their file names
# ("factorybank_xml", "factoryadditions_xml", "catalog_json"). The shared code only sees the header;
# each program links one resource library, so a test build can link banks of its own instead.
set(TESK_RESOURCE_FILE_NAMES factory-bank.xml factory-additions.xml catalog.json)

function(tesk_add_resources target folder)
    set(files)
    foreach(name IN LISTS TESK_RESOURCE_FILE_NAMES)
        list(APPEND files "${folder}/${name}")
    endforeach()
    juce_add_binary_data(${target} SOURCES ${files})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
    # juceaide's rule only depends on its list of inputs; an edited bank must be compiled in again.
    add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${target}/JuceLibraryCode/BinaryData1.cpp"
        APPEND DEPENDS ${files})
endfunction()

function(tesk_configure_shared_code target)
    tesk_add_resources(TeskResources "${PROJECT_SOURCE_DIR}/resources")
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:TeskResources,INTERFACE_INCLUDE_DIRECTORIES>)
    add_dependencies(${target} TeskResources)
    foreach(kind IN ITEMS VST3 Standalone)
        if(TARGET ${target}_${kind})
            target_link_libraries(${target}_${kind} PRIVATE TeskResources)
        endif()
    endforeach()

    set(sources)
    foreach(dir IN LISTS TESK_SOURCE_DIRS)
        file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS
            "${PROJECT_SOURCE_DIR}/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/${dir}/*.h")
        list(APPEND sources ${dir_sources})
    endforeach()
    target_sources(${target} PRIVATE ${sources})

    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")

    # Public so that tests and wrappers see the same configuration as the code they link.
    target_compile_definitions(${target} PUBLIC
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

    target_link_libraries(${target}
        PRIVATE
            juce::juce_audio_utils
            juce::juce_audio_formats
            juce::juce_dsp
            juce::juce_gui_extra
            juce::juce_cryptography
            juce::juce_recommended_config_flags
        PUBLIC
            PkgConfig::TESK_CODECS
            dl
            pthread)

    # Our own code is held to JUCE's warning set; JUCE's module sources are not ours to mend.
    set(own_sources ${sources})
    list(FILTER own_sources INCLUDE REGEX "\\.cpp$")
    set_source_files_properties(${own_sources} PROPERTIES COMPILE_OPTIONS "${TESK_WARNING_FLAGS}")
endfunction()

# A test or tool executable that links the shared code as the wrappers do.
function(tesk_link_shared_code target)
    target_link_libraries(${target} PRIVATE TeskSynth TeskResources)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:TeskSynth,INCLUDE_DIRECTORIES>)
endfunction()
