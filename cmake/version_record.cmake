# The version record of the package's MinGW-built files (the PC/SC reader
# library, the reader simulator, the reader check): what Windows shows under
# Properties > Details, and what support asks for. Pelkart.dll keeps its own
# record (src/exports/version.rc.in).
#
#   pelkart_version_record(<target> DESCRIPTION <text>)
#
# The record carries the project's version (VERSION) in its fixed part and in
# its strings, ProductName Pelkart, the description given, the file's name as
# the build writes it (OriginalFilename) and the target's name (InternalName),
# which tells apart files of the same name (pcsc's felica.dll and the
# simulator's). Call it after the target's OUTPUT_NAME and PREFIX are set.
# windres writes no time into the record, so the images stay reproducible.
enable_language(RC)

set(PELKART_VERSION_RECORD_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version_record.rc.in)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE PELKART_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)

function(pelkart_version_record target)
    cmake_parse_arguments(PARSE_ARGV 1 record "" "DESCRIPTION" "")
    if(NOT record_DESCRIPTION OR record_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "pelkart_version_record(${target} DESCRIPTION <text>)")
    endif()
    if(record_DESCRIPTION MATCHES "[\"\\\\]")
        message(FATAL_ERROR "pelkart_version_record(${target}): no quote or backslash in the description")
    endif()
    set(record_description "${record_DESCRIPTION}")
    set(record_internal_name ${target})
    set(record_copyright "${PELKART_COPYRIGHT}")

    get_target_property(type ${target} TYPE)
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
        set(name ${target})
    endif()
    if(type STREQUAL "SHARED_LIBRARY")
        set(record_file_type 0x2L)
        set(prefix ${CMAKE_SHARED_LIBRARY_PREFIX})
        set(suffix ${CMAKE_SHARED_LIBRARY_SUFFIX})
    elseif(type STREQUAL "EXECUTABLE")
        set(record_file_type 0x1L)
        set(prefix "")
        set(suffix ${CMAKE_EXECUTABLE_SUFFIX})
    else()
        message(FATAL_ERROR "pelkart_version_record(${target}): a DLL or a program, not a ${type}")
    endif()
    get_target_property(own_prefix ${target} PREFIX)
    if(NOT own_prefix STREQUAL "own_prefix-NOTFOUND")
        set(prefix "${own_prefix}")
    endif()
    set(record_file_name "${prefix}${name}${suffix}")

    string(REPLACE "." "," record_version_commas "${PROJECT_VERSION}")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PELKART_VERSION_RECORD_TEMPLATE} ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()
