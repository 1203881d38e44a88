# A module that runs on any x86-64 Linux with glibc 2.35 or later, cairo and
# xcb, whatever C++ runtime the host brings, and that two builds of one commit
# reproduce bit for bit. Included before the targets are defined.

# Sanitizers bring their own runtime and intercept operator new, which a
# static, hidden C++ runtime would bypass: portable only for plain optimised builds.
set(tidewellPortableDefault OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    set(tidewellPortableDefault ON)
endif()
option(TIDEWELL_PORTABLE
    "Link pugixml, libstdc++ and libgcc into the module, hidden, so it needs only libc, libm, cairo and xcb"
    ${tidewellPortableDefault})
option(TIDEWELL_DIST
    "Build what ships: build paths mapped out of the binaries and symbols stripped, so builds are reproducible"
    OFF)

if(TIDEWELL_PORTABLE)
    # The static archive instead of libpugixml.so for everyone who links
    # pugixml::pugixml; the subdirectories' find_package sees these targets.
    find_package(pugixml REQUIRED)
    set_target_properties(pugixml::pugixml PROPERTIES INTERFACE_LINK_LIBRARIES pugixml::static)
endif()

if(TIDEWELL_DIST)
    # Where the checkout and the build tree live must not reach the binaries
    # (__FILE__ in the SDK's checks, debug info of the libraries).
    add_compile_options(
        -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.
        -ffile-prefix-map=${CMAKE_BINARY_DIR}=build
    )
    # Bound at load: a plug-in that cannot resolve a symbol fails when the host
    # scans it, not in the middle of a session.
    add_link_options(-Wl,--strip-all -Wl,-z,now)
endif()

# The binaries hosts load, once their folders have defined them: the VST 3
# module, the LV2 plug-in and its UI. Hosts of either format bring their own
# C++ runtime, and each binary links the runtime in, so each needs the
# arc4random stand-in (std::random_device in the runtime refers to it).
function(tidewell_portable_module)
    if(NOT TIDEWELL_PORTABLE)
        return()
    endif()
    foreach(binary Tidewell tidewell_lv2 TidewellUI)
        if(NOT TARGET ${binary})
            continue()
        endif()
        # The runtime's symbols stay local through the binary's version script
        # and --exclude-libs; --as-needed drops libraries no symbol is taken from.
        target_link_options(${binary} PRIVATE -static-libstdc++ -static-libgcc -Wl,--as-needed)
        target_sources(${binary} PRIVATE ${PROJECT_SOURCE_DIR}/src/entry/arc4random_compat.c)
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tidewell_portable_module)
