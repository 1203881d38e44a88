# Fails when the audio kernel in BINARY makes a call it should not.
#
# The sample loops (fadeSpan, steadySpan, steadyBlock, steadyBlockWide) must
# contain no call at all: every visitor operation of define_effect is
# inlined, so no virtual call, no string and no library function is left per
# sample. processBlock may call only those loops. Run with -DBINARY=... -DNM=... -DOBJDUMP=...
foreach(var BINARY NM OBJDUMP)
    if(NOT ${var})
        message(FATAL_ERROR "check_kernel_calls: ${var} not given")
    endif()
endforeach()

execute_process(COMMAND ${NM} ${BINARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "check_kernel_calls: nm failed on ${BINARY}")
endif()

# Mangled names, so targets carry no spaces or angle brackets; clones made by
# the optimiser (.isra.0, .constprop.1, .lto_priv.0) count as the function.
set(loop_pattern "_ZN8tidewell6kernel(8fadeSpan|10steadySpan|11steadyBlock|15steadyBlockWide)[A-Za-z0-9_.]*")
set(block_pattern "_ZN8tidewell12processBlock[A-Za-z0-9_.]*")
string(REGEX MATCHALL "[tT] (${loop_pattern}|${block_pattern})" found "${symbols}")
list(TRANSFORM found REPLACE "^[tT] " "")
list(REMOVE_DUPLICATES found)

set(fade_loops 0)
set(steady_loops 0)
set(failures "")
foreach(symbol IN LISTS found)
    if(symbol MATCHES "8fadeSpan")
        math(EXPR fade_loops "${fade_loops} + 1")
    elseif(symbol MATCHES "10steadySpan|11steadyBlock|15steadyBlockWide")
        math(EXPR steady_loops "${steady_loops} + 1")
    endif()
    execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn --disassemble=${symbol} ${BINARY}
                    OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "check_kernel_calls: objdump failed for ${symbol}")
    endif()
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
        # A call, or a jump that leaves the function (a tail call).
        if(NOT line MATCHES "\t(call|j[a-z]+)[ \t]+(.*)$")
            continue()
        endif()
        set(op "${CMAKE_MATCH_1}")
        set(operand "${CMAKE_MATCH_2}")
        if(operand MATCHES "<([^+>]+)")
            set(target "${CMAKE_MATCH_1}")
        elseif(op MATCHES "^j")
            continue() # a jump within the function, through a register
        else()
            set(target "(indirect)")
        endif()
        if(target STREQUAL symbol)
            continue()
        endif()
        if(symbol MATCHES "^${block_pattern}$" AND target MATCHES "^${loop_pattern}$")
            continue()
        endif()
        string(STRIP "${line}" line)
        list(APPEND failures "${symbol}: ${line}")
    endforeach()
endforeach()

if(fade_loops EQUAL 0 OR steady_loops EQUAL 0)
    message(FATAL_ERROR "check_kernel_calls: no kernel sample loops found in ${BINARY}")
endif()
if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "The audio kernel makes calls it should not:\n  ${text}")
endif()
list(LENGTH found count)
message(STATUS "${count} kernel functions in ${BINARY}, no stray calls")
