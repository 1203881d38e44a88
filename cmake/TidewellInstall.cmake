# What an install puts where: the bundles and the factory presets (component
# "plugin", also the install-plugin target), and the command-line tools that
# ship in the Debian package (component "tools"). Included once every target
# exists.

# The tools a release ships, each to <prefix>/bin with a man page from its
# --help. A new tool ships by adding its target here.
set(TIDEWELL_PACKAGED_TOOLS
    tidewell-align
    tidewell-render
    tidewell-snapshot
)

# Where Tidewell.vst3 goes, as the install script reads it: TIDEWELL_INSTALL_DIR,
# or, when that is empty, ~/.vst3 of whoever runs the install, read then.
if(TIDEWELL_INSTALL_DIR STREQUAL "")
    set(vst3DirAtInstall "\$ENV{HOME}/.vst3")
    set(vst3DirShown "~/.vst3")
else()
    set(vst3DirAtInstall "${TIDEWELL_INSTALL_DIR}")
    set(vst3DirShown "${TIDEWELL_INSTALL_DIR}")
endif()

# A folder that goes with Tidewell.vst3's: <prefix>/SYSTEM_PATH when that is a
# system-wide <prefix>/lib/vst3, USER_PATH otherwise (it may read $ENV{HOME} at
# install time); CACHE_VAR, when set, wins.
function(tidewell_dir_beside_vst3 outVar cacheVar systemPath userPath doc)
    if(TIDEWELL_INSTALL_DIR MATCHES "^(.*)/lib/vst3/?$")
        set(dir "${CMAKE_MATCH_1}/${systemPath}")
    else()
        set(dir "${userPath}")
    endif()
    set(${cacheVar} "" CACHE PATH "${doc}")
    if(NOT "${${cacheVar}}" STREQUAL "")
        set(dir "${${cacheVar}}")
    endif()
    set(${outVar} "${dir}" PARENT_SCOPE)
endfunction()

# Hosts look for presets in <vst3 presets>/<vendor>/<plug-in>/: under the user's
# ~/.vst3, and in share/vst3/presets next to a system-wide lib/vst3.
tidewell_dir_beside_vst3(presetDir TIDEWELL_PRESET_DIR
    share/vst3/presets/Quillmoor/Tidewell "${vst3DirAtInstall}/presets/Quillmoor/Tidewell"
    "Where the install step puts the factory presets (empty: next to TIDEWELL_INSTALL_DIR)")
# LV2 hosts search ~/.lv2 and, system-wide, lib/lv2: Tidewell.lv2 goes to the
# one that matches where Tidewell.vst3 goes.
tidewell_dir_beside_vst3(lv2Dir TIDEWELL_LV2_INSTALL_DIR lib/lv2 "\$ENV{HOME}/.lv2"
    "Where the install step puts Tidewell.lv2 (empty: ~/.lv2, or lib/lv2 beside a system-wide lib/vst3)")

# install() would take a destination that reads $ENV{HOME} for a relative one,
# so the install script copies with file(INSTALL), which honours DESTDIR too.
# A relative setting is below the install prefix, as install() has it.
function(tidewell_install_code dir what)
    if(NOT dir MATCHES "^(/|\\$ENV)")
        set(dir "\${CMAKE_INSTALL_PREFIX}/${dir}")
    endif()
    set(files "")
    foreach(file IN LISTS ARGN)
        string(APPEND files " \"${file}\"")
    endforeach()
    install(CODE "file(INSTALL DESTINATION \"${dir}\" ${what} FILES${files})" COMPONENT plugin)
endfunction()

# A home that is unset or relative would put the plug-in where no host looks:
# such an install stops before it copies anything.
string(FIND "${vst3DirAtInstall};${presetDir};${lv2Dir}" "\$ENV{HOME}" homeAt)
if(homeAt GREATER -1)
    install(CODE [[
        if(NOT "$ENV{HOME}" MATCHES "^/")
            message(FATAL_ERROR "HOME ('$ENV{HOME}') is not an absolute path: no home folder to install Tidewell into")
        endif()
    ]] COMPONENT plugin)
endif()
tidewell_install_code("${vst3DirAtInstall}" "TYPE DIRECTORY USE_SOURCE_PERMISSIONS" ${TIDEWELL_BUNDLE_DIR})
tidewell_install_code("${lv2Dir}" "TYPE DIRECTORY USE_SOURCE_PERMISSIONS" ${TIDEWELL_LV2_BUNDLE_DIR})
file(GLOB factoryPresets CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/presets/*.vstpreset)
tidewell_install_code("${presetDir}" "TYPE FILE" ${factoryPresets})

string(REPLACE "\$ENV{HOME}" "~" presetDirShown "${presetDir}")
string(REPLACE "\$ENV{HOME}" "~" lv2DirShown "${lv2Dir}")
add_custom_target(install-plugin
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --component plugin
    DEPENDS tidewell_bundle tidewell_lv2_bundle
    COMMENT "Installing Tidewell.vst3 into ${vst3DirShown}, its presets into ${presetDirShown}, Tidewell.lv2 into ${lv2DirShown}"
    VERBATIM
)

foreach(tool IN LISTS TIDEWELL_PACKAGED_TOOLS)
    if(NOT TARGET ${tool})
        message(FATAL_ERROR "TIDEWELL_PACKAGED_TOOLS names ${tool}, which is no target")
    endif()
    if(TIDEWELL_DIST)
        if(TIDEWELL_INSTALL_DIR STREQUAL "")
            message(FATAL_ERROR "TIDEWELL_DIST needs TIDEWELL_INSTALL_DIR: where the package puts Tidewell.vst3")
        endif()
        # An installed tool's default plug-in is the system-wide install, not
        # the build tree it was built in (which would also tie the binary to
        # the build's directory).
        get_target_property(definitions ${tool} COMPILE_DEFINITIONS)
        list(FILTER definitions EXCLUDE REGEX "^TIDEWELL_BUILD_BUNDLE=")
        list(APPEND definitions "TIDEWELL_BUILD_BUNDLE=\"${TIDEWELL_INSTALL_DIR}/Tidewell.vst3\"")
        set_property(TARGET ${tool} PROPERTY COMPILE_DEFINITIONS "${definitions}")
    endif()
endforeach()
include(GNUInstallDirs)
install(TARGETS ${TIDEWELL_PACKAGED_TOOLS}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT tools
)

# Everything a release is made of: scripts/release builds just this.
add_custom_target(tidewell_release_files
    DEPENDS tidewell_bundle tidewell_lv2_bundle ${TIDEWELL_PACKAGED_TOOLS})
