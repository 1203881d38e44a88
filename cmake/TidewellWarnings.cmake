# Warnings for our own targets; the SDK's sources are compiled silently.
function(tidewell_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off)
    if(TIDEWELL_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
