# The program's icons, artwork, image and fonts compiled into quorvel_core. The Roboto faces come
# from Debian's fonts-roboto-unhinted at build time; the monospaced faces from fonts-jetbrains-mono.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(QUORVEL_ROBOTO_DIR "/usr/share/fonts/truetype/roboto/unhinted" CACHE PATH "Roboto font files")
set(QUORVEL_MONO_DIR "/usr/share/fonts/truetype/jetbrains-mono" CACHE PATH "Monospaced font files")

set(QUORVEL_FONT_MAP
    "RobotoBold_ttf=${QUORVEL_ROBOTO_DIR}/RobotoTTF/Roboto-Bold.ttf"
    "RobotoItalic_ttf=${QUORVEL_ROBOTO_DIR}/RobotoTTF/Roboto-Italic.ttf"
    "RobotoBoldItalic_ttf=${QUORVEL_ROBOTO_DIR}/RobotoTTF/Roboto-BoldItalic.ttf"
    "RobotoLight_ttf=${QUORVEL_ROBOTO_DIR}/RobotoTTF/Roboto-Light.ttf"
    "RobotoLightItalic_ttf=${QUORVEL_ROBOTO_DIR}/RobotoTTF/Roboto-LightItalic.ttf"
    "RobotoRegular_ttf=${QUORVEL_ROBOTO_DIR}/RobotoTTF/Roboto-Regular.ttf"
    "RobotoCondensedBold_ttf=${QUORVEL_ROBOTO_DIR}/RobotoCondensed-Bold.ttf"
    "RobotoCondensedLight_ttf=${QUORVEL_ROBOTO_DIR}/RobotoCondensed-Light.ttf"
    "RobotoCondensedRegular_ttf=${QUORVEL_ROBOTO_DIR}/RobotoCondensed-Regular.ttf"
    "RobotoMonoBold_ttf=${QUORVEL_MONO_DIR}/JetBrainsMono-Bold.ttf"
    "RobotoMonoLight_ttf=${QUORVEL_MONO_DIR}/JetBrainsMono-Light.ttf"
    "RobotoMonoRegular_ttf=${QUORVEL_MONO_DIR}/JetBrainsMono-Regular.ttf")

set(QUORVEL_FONT_FILES)
foreach(entry IN LISTS QUORVEL_FONT_MAP)
    string(REGEX REPLACE "^[^=]*=" "" font_file "${entry}")
    if(NOT EXISTS "${font_file}")
        message(FATAL_ERROR "Font file ${font_file} is missing: run scripts/setup.sh")
    endif()
    list(APPEND QUORVEL_FONT_FILES "${font_file}")
endforeach()

file(GLOB QUORVEL_RESOURCE_FILES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/*"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/artwork/*"
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/images/*")

set(QUORVEL_RESOURCE_OUT "${CMAKE_CURRENT_BINARY_DIR}/generated")
add_custom_command(
    OUTPUT "${QUORVEL_RESOURCE_OUT}/EmbeddedResources.cpp" "${QUORVEL_RESOURCE_OUT}/EmbeddedResources.h"
    COMMAND Python3::Interpreter "${CMAKE_CURRENT_SOURCE_DIR}/resources/embed_resources.py"
            "${CMAKE_CURRENT_SOURCE_DIR}/resources" "${QUORVEL_RESOURCE_OUT}" ${QUORVEL_FONT_MAP}
    DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/resources/embed_resources.py" ${QUORVEL_RESOURCE_FILES} ${QUORVEL_FONT_FILES}
    COMMENT "Embedding resources"
    VERBATIM)

target_sources(quorvel_core PRIVATE
    "${QUORVEL_RESOURCE_OUT}/EmbeddedResources.cpp"
    "${QUORVEL_RESOURCE_OUT}/EmbeddedResources.h")
