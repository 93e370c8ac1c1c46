# Fails when the program PROGRAM needs a library of the browser engine (Qt WebEngine, or the Qt
# Quick it draws with) at start: the chat window loads the engine with its module.
#   cmake -DPROGRAM=FILE -P links_no_browser_engine.cmake
execute_process(COMMAND readelf -d "${PROGRAM}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed OR NOT dynamic MATCHES "NEEDED.*libQt6Widgets")
  message(FATAL_ERROR "cannot read the libraries that ${PROGRAM} needs")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")
foreach(library IN LISTS needed)
  if(library MATCHES "WebEngine|Qt6Quick|Qt6Qml")
    message(FATAL_ERROR "${PROGRAM} needs ${library} at start")
  endif()
endforeach()
