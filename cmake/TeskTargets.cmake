# The build in layers, each a library that links only the layers below it:
#   tesk_juce       JUCE's modules, compiled once for every target
#   tesk_engine     engine/: the DSP, with JUCE's core, audio basics, audio formats and dsp alone
#   tesk_processor  processor/, midi/, pavra3/ services and the art locator
#   tesk_ui         the editor: ui/, anneal/, midi/ui/, pavra3/ui/ and pavra3/glass/
# The plug-in target (juce_add_plugin's shared code) keeps JUCE's plug-in client and links tesk_ui.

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

# One configuration for every translation unit that sees a JUCE header, or the one-definition
# rule breaks between the JUCE library and the code that links it.
set(TESK_JUCE_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:DEBUG>,DEBUG=1;_DEBUG=1,NDEBUG=1;_NDEBUG=1>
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

# The factory banks and the preset catalogue, compiled in under names made from their file names
# ("factorybank_xml", "factoryadditions_xml", "catalog_json"). The layers only see the header; each
# program links one resource library, so a test build can link banks of its own instead.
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

function(tesk_add_juce_library)
    add_library(tesk_juce STATIC)
    # Private, so that the module sources are compiled here and nowhere else; the headers and the
    # module flags are handed on below.
    target_link_libraries(tesk_juce
        PRIVATE
            juce::juce_audio_utils
            juce::juce_audio_formats
            juce::juce_dsp
            juce::juce_gui_extra
            juce::juce_cryptography
        PUBLIC
            juce::juce_recommended_config_flags
            PkgConfig::TESK_CODECS
            juce::pkgconfig_JUCE_CURL_LINUX_DEPS
            dl
            pthread)
    target_compile_definitions(tesk_juce
        PUBLIC ${TESK_JUCE_DEFINITIONS}
        # What the plug-in's shared code would have told the modules it compiles.
        PRIVATE
            JucePlugin_Name="Tesk Synthesizer"
            JucePlugin_Build_Standalone=1
            JucePlugin_Build_VST3=1
            JucePlugin_Build_AU=0
            JucePlugin_Enable_ARA=0)
    target_include_directories(tesk_juce INTERFACE
        $<TARGET_PROPERTY:juce::juce_audio_utils,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(tesk_juce INTERFACE
        $<FILTER:$<TARGET_PROPERTY:tesk_juce,COMPILE_DEFINITIONS>,INCLUDE,^JUCE_MODULE_AVAILABLE_>)
    set_target_properties(tesk_juce PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

# Sources of the given folders, less any folder in EXCLUDE.
function(tesk_collect_sources out_var)
    cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;FILES" ${ARGN})
    set(sources)
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS
            "${PROJECT_SOURCE_DIR}/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/${dir}/*.h")
        list(APPEND sources ${dir_sources})
    endforeach()
    foreach(dir IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${dir}/")
    endforeach()
    foreach(pattern IN LISTS ARG_FILES)
        file(GLOB matched CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${pattern}")
        list(APPEND sources ${matched})
    endforeach()
    set(${out_var} ${sources} PARENT_SCOPE)
endfunction()

function(tesk_add_layer target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    list(FILTER ARG_SOURCES EXCLUDE REGEX "^$")
    set(compiled ${ARG_SOURCES})
    list(FILTER compiled INCLUDE REGEX "\\.cpp$")
    if(NOT compiled)
        # A layer with no code of its own yet still stands in the chain.
        add_library(${target} INTERFACE ${ARG_SOURCES})
        target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${target} INTERFACE ${ARG_LINKS})
        return()
    endif()
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    # Our own code is held to JUCE's warning set; JUCE's module sources are not ours to mend.
    set(own_sources ${ARG_SOURCES})
    list(FILTER own_sources INCLUDE REGEX "\\.cpp$")
    set_source_files_properties(${own_sources} PROPERTIES COMPILE_OPTIONS "${TESK_WARNING_FLAGS}")
endfunction()

function(tesk_add_layers)
    tesk_add_juce_library()

    tesk_collect_sources(engine_sources DIRS engine)
    tesk_add_layer(tesk_engine SOURCES ${engine_sources} LINKS tesk_juce)

    tesk_collect_sources(processor_sources
        DIRS processor midi pavra3
        EXCLUDE pavra3/ui pavra3/glass midi/ui
        FILES "ui/art/ArtLocator*.cpp" "ui/art/ArtLocator*.h")
    tesk_add_layer(tesk_processor SOURCES ${processor_sources} LINKS tesk_engine)
    tesk_add_resources(TeskResources "${PROJECT_SOURCE_DIR}/resources")
    target_include_directories(tesk_processor PRIVATE $<TARGET_PROPERTY:TeskResources,INTERFACE_INCLUDE_DIRECTORIES>)
    add_dependencies(tesk_processor TeskResources)
    # The banks a program links: TeskResources unless the program names another in its
    # TESK_RESOURCE_LIBRARY property. Linked after the processor layer, which reads them.
    target_link_libraries(tesk_processor INTERFACE
        "$<IF:$<BOOL:$<TARGET_PROPERTY:TESK_RESOURCE_LIBRARY>>,$<TARGET_PROPERTY:TESK_RESOURCE_LIBRARY>,TeskResources>")

    tesk_collect_sources(ui_sources DIRS ui anneal midi/ui pavra3/ui pavra3/glass)
    list(FILTER ui_sources EXCLUDE REGEX "/ui/art/ArtLocator[^/]*$")
    tesk_add_layer(tesk_ui SOURCES ${ui_sources} LINKS tesk_processor)
    # The processor's createEditor is defined with the editor: whatever links the processor links
    # the editor after it, so the linker finds it whichever layer asks first.
    target_link_libraries(tesk_processor INTERFACE tesk_ui)
endfunction()

# The plug-in's shared code: JUCE's plug-in client and every layer.
function(tesk_configure_shared_code target)
    target_link_libraries(${target} PRIVATE tesk_ui)
endfunction()

# A test or tool executable that links every layer, as the wrappers do.
function(tesk_link_shared_code target)
    target_link_libraries(${target} PRIVATE tesk_ui)
endfunction()
