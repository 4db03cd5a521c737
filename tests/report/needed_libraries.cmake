# Fails when the program BINARY names a widget library among the shared
# libraries it needs (its dynamic section's NEEDED entries, read with
# READELF): corvane-report draws and encodes its pictures with Qt Gui and
# Qt Svg alone.
#   cmake -DREADELF=readelf -DBINARY=path -P needed_libraries.cmake
execute_process(COMMAND ${READELF} -d ${BINARY}
                OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} -d ${BINARY} failed: ${status}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[([^]\n]*)\\]" entries "${dynamic}")
set(needed)
foreach(entry IN LISTS entries)
    string(REGEX REPLACE ".*\\[([^]]*)\\]$" "\\1" library "${entry}")
    list(APPEND needed ${library})
endforeach()
message(STATUS "${BINARY} needs: ${needed}")
# The reading itself is checked: the program does draw with Qt Gui.
if(NOT needed MATCHES "libQt6Gui")
    message(FATAL_ERROR "No libQt6Gui among the needed libraries: the reading is wrong")
endif()
foreach(library IN LISTS needed)
    if(library MATCHES "Widgets")
        message(FATAL_ERROR "${BINARY} needs the widget library ${library}")
    endif()
endforeach()
