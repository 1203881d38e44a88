# cmake -DNM=nm -DMODULE=Tidewell.so -P check_exports.cmake
# The module's dynamic symbol table must define exactly the three entry points.
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${MODULE}: ${err}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(names "")
foreach(line IN LISTS lines)
    # "<address> <type> <name>"; versioned names carry @... after the name.
    if(line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) ([^@ ]+)")
        set(type "${CMAKE_MATCH_1}")
        set(name "${CMAKE_MATCH_2}")
        list(APPEND names "${name}")
        if(NOT type STREQUAL "T")
            message(FATAL_ERROR "${name} is exported with type '${type}', not as a function")
        endif()
    endif()
endforeach()
list(SORT names)
if(NOT names STREQUAL "GetPluginFactory;ModuleEntry;ModuleExit")
    message(FATAL_ERROR "Exported symbols of ${MODULE}:\n  ${names}\n"
        "expected exactly GetPluginFactory, ModuleEntry and ModuleExit")
endif()
message(STATUS "exports: ${names}")
