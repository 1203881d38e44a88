# A binary a host loads (the VST 3 module, the LV2 plug-in and its UI): only
# what EXPORTS lists is visible, nothing from the static libraries linked in
# leaks out, and a missing symbol fails the link instead of the host's dlopen.
# It stays loaded once a host has loaded it (-z nodelete): each load of a copy
# of the C++ runtime sets up memory its unloading never gives back (the
# exception pool, 72 kB), and hosts that unload the UI whenever the editor
# closes would grow with every opening. It is written as DIR/<name>.so.
function(tidewell_loadable_module target exports dir)
    target_link_options(${target} PRIVATE
        -Wl,--version-script=${exports}
        -Wl,--exclude-libs,ALL
        -Wl,--no-undefined
        -Wl,-z,nodelete
    )
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${exports})
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        SUFFIX ".so"
        LIBRARY_OUTPUT_DIRECTORY ${dir}
    )
    tidewell_warnings(${target})
endfunction()
