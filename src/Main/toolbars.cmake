# The tool bars and popups around the play windows, with the tool dialogs the
# tool-box popup owns.
find_package(Qt5 REQUIRED COMPONENTS Core Gui Widgets)

add_library(orvane_toolbars STATIC
  ${CMAKE_CURRENT_LIST_DIR}/toolbarusage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolbarskin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toptoolbareventimp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolboxbareventimp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolboxdlgeventimp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/showsettingdlgeventimp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/splitdlgeventimp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/videoinfodlgeventimp.cpp
)
target_include_directories(orvane_toolbars PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/ToolBox)
target_link_libraries(orvane_toolbars
  PUBLIC orvane_map orvane_preview orvane_watermark orvane_transcode orvane_download_ui orvane_services orvane_ui orvane_video Qt5::Widgets
  PRIVATE orvane_warnings)
