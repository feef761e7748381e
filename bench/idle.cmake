# The floor of scripts/measure-idle: a bare window, run by the script beside the program.
add_executable(idle_floor ${CMAKE_CURRENT_SOURCE_DIR}/idlefloor.cpp)
target_link_libraries(idle_floor PRIVATE Qt6::Widgets)
