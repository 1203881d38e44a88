# cmake -DMODE=configure|install -DSOURCE=... -DBINARY=... -DWORK=... -P check_cmake_install.cmake
# configure: a plain configure of a fresh build tree builds what ships
#   (Release, portable) and keeps nothing of the configuring user's home.
# install: the plug-in component goes to the home of whoever installs, read
#   when the install runs (under DESTDIR, never into a real home), and an
#   install with a relative HOME stops before it copies anything.
# WORK is removed when the check passes.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

if(MODE STREQUAL "configure")
    set(configuringHome /tidewell-configuring-home)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env HOME=${configuringHome}
                ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -DBUILD_TESTING=OFF -DTIDEWELL_BENCH=OFF
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "configure failed:\n${out}")
    endif()
    file(STRINGS ${WORK}/build/CMakeCache.txt cache)
    set(faults "")
    foreach(wanted "CMAKE_BUILD_TYPE:STRING=Release" "TIDEWELL_PORTABLE:BOOL=ON")
        if(NOT wanted IN_LIST cache)
            list(APPEND faults "the cache lacks ${wanted}")
        endif()
    endforeach()
    foreach(line IN LISTS cache)
        if(line MATCHES "^[^#/].*${configuringHome}")
            list(APPEND faults "the cache holds the configuring user's home: ${line}")
        endif()
    endforeach()
    file(STRINGS ${WORK}/build/cmake_install.cmake script REGEX "${configuringHome}")
    if(script)
        list(APPEND faults "the install script holds the configuring user's home: ${script}")
    endif()
    if(faults)
        list(JOIN faults "\n  " text)
        message(FATAL_ERROR "A plain configure:\n  ${text}")
    endif()
    message(STATUS "A plain configure: Release, portable, nothing of the configuring home")
elseif(MODE STREQUAL "install")
    set(dest ${WORK}/dest)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env HOME=relative/home DESTDIR=${dest}
                ${CMAKE_COMMAND} --install ${BINARY} --component plugin
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(rc EQUAL 0 OR NOT out MATCHES "not an absolute path")
        message(FATAL_ERROR "An install with HOME=relative/home went ahead:\n${out}")
    endif()
    if(EXISTS ${dest})
        message(FATAL_ERROR "An install with HOME=relative/home copied files into ${dest}")
    endif()
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env HOME=/tidewell-installing-home DESTDIR=${dest}
                ${CMAKE_COMMAND} --install ${BINARY} --component plugin
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "install failed:\n${out}")
    endif()
    set(home ${dest}/tidewell-installing-home)
    foreach(file .vst3/Tidewell.vst3/Contents/x86_64-linux/Tidewell.so
                 .vst3/Tidewell.vst3/Contents/Resources/moduleinfo.json
                 .lv2/Tidewell.lv2/Tidewell.so .lv2/Tidewell.lv2/TidewellUI.so .lv2/Tidewell.lv2/manifest.ttl
                 ".vst3/presets/Quillmoor/Tidewell/Nudge +1 ms.vstpreset")
        if(NOT EXISTS "${home}/${file}")
            file(GLOB_RECURSE got RELATIVE ${dest} ${dest}/*)
            list(JOIN got "\n  " got)
            message(FATAL_ERROR "The install put no ${file} into the installing user's home; it wrote:\n  ${got}")
        endif()
    endforeach()
    message(STATUS "Installed into the home of whoever installs")
else()
    message(FATAL_ERROR "MODE must be configure or install")
endif()
# Passed: nothing of it stays in the build tree, where the configured tree's
# empty Tidewell.vst3 would be taken for a bundle by whatever looks there. A
# failure above keeps it to look at.
file(REMOVE_RECURSE ${WORK})
