# cmake -DREADELF=readelf -DNM=nm -DMODULE=Tidewell.so [-DLIBRARIES=a.so,b.so] -P check_dependencies.cmake
# What a binary a host loads asks of the machine, read from its dynamic section
# and version needs: only the LIBRARIES given (by default libc, libm, the
# loader, cairo and xcb), glibc 2.35 at most, nothing of a C++ runtime, which
# the host may have in another version; and it is marked to stay loaded
# (NODELETE), since each load of the runtime linked in costs memory that
# unloading does not give back.

# libc and libm; the dynamic loader, for __tls_get_addr (the C++ runtime's
# thread-local exception globals), part of libc6; cairo and xcb for the editor.
cmake_minimum_required(VERSION 3.25)

if(DEFINED LIBRARIES)
    string(REPLACE "," ";" allowedLibraries "${LIBRARIES}")
else()
    set(allowedLibraries libc.so.6 libm.so.6 ld-linux-x86-64.so.2 libcairo.so.2 libxcb.so.1)
endif()
set(glibcLibraries libc.so.6 libm.so.6 ld-linux-x86-64.so.2)
set(newestGlibc 2.35)

function(run out)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed: ${err}")
    endif()
    string(REPLACE "\n" ";" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(faults "")

run(dynamic ${READELF} -d -W ${MODULE})
set(nodelete OFF)
foreach(line IN LISTS dynamic)
    if(line MATCHES "\\(FLAGS_1\\).* NODELETE")
        set(nodelete ON)
    elseif(line MATCHES "\\(NEEDED\\).*\\[(.+)\\]")
        if(NOT CMAKE_MATCH_1 IN_LIST allowedLibraries)
            list(APPEND faults "needs ${CMAKE_MATCH_1}")
        endif()
    elseif(line MATCHES "\\((RPATH|RUNPATH)\\)")
        list(APPEND faults "has an ${CMAKE_MATCH_1}")
    endif()
endforeach()
if(NOT nodelete)
    list(APPEND faults "is not marked NODELETE (-z nodelete)")
endif()

# Version needs: "File: libc.so.6 ..." heads each library's "Name: GLIBC_2.34" lines.
run(versions ${READELF} -V -W ${MODULE})
set(file "")
foreach(line IN LISTS versions)
    if(line MATCHES "File: ([^ ]+)")
        set(file "${CMAKE_MATCH_1}")
    elseif(file AND line MATCHES "Name: ([^ ]+)")
        set(version "${CMAKE_MATCH_1}")
        if(NOT file IN_LIST glibcLibraries OR NOT version MATCHES "^GLIBC_([0-9.]+)$")
            list(APPEND faults "needs ${version} from ${file}")
        elseif(CMAKE_MATCH_1 VERSION_GREATER newestGlibc)
            list(APPEND faults "needs ${version} from ${file} (newer than glibc ${newestGlibc})")
        endif()
    elseif(line MATCHES "^Version (symbols|definition)")
        set(file "")
    endif()
endforeach()

# A C++ symbol the module takes from outside would bind to the host's runtime.
# Weak references (transactional-memory clones, __cxa_pure_virtual) are
# harmless: nothing in the module calls them when they are absent. glibc's
# own __cxa_atexit and friends carry a GLIBC_ version.
run(undefined ${NM} -D --undefined-only ${MODULE})
foreach(line IN LISTS undefined)
    if(line MATCHES "@GLIBC_")
        continue()
    elseif(line MATCHES "^ *U (_Z[^@ ]*|__cxa_[^@ ]*|__gxx_[^@ ]*|_Unwind_[^@ ]*)")
        list(APPEND faults "imports ${CMAKE_MATCH_1}")
    endif()
endforeach()

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "${MODULE} is not portable:\n  ${text}")
endif()
list(JOIN allowedLibraries ", " text)
message(STATUS "${MODULE}: needs only ${text}, glibc ${newestGlibc} at most; stays loaded")
