# The private display and sound servers of the tests and the benchmarks: one place that
# starts Xvfb (and a window manager) and PulseAudio with a null sink, and reads their
# screenshots. Included by tests/ and bench/, whichever comes first defines it.
if(NOT TARGET tuxelan_testservers)
  add_library(tuxelan_testservers STATIC
    ${CMAKE_CURRENT_LIST_DIR}/testdisplay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mediasoundserver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screenshots.cpp)
  target_include_directories(tuxelan_testservers PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(tuxelan_testservers PUBLIC Qt6::Gui Qt6::Test)
endif()
