# The floor of scripts/measure-idle: a bare window, run by the script beside the program.
add_executable(idle_floor ${CMAKE_CURRENT_SOURCE_DIR}/idlefloor.cpp)
target_link_libraries(idle_floor PRIVATE Qt6::Widgets)
# The devices the server of a measure-idle run has heard from, asked once the run has measured.
add_executable(idle_devices ${CMAKE_CURRENT_SOURCE_DIR}/idledevices.cpp)
target_link_libraries(idle_devices PRIVATE kvr_commserver kvr_kvrdata)
