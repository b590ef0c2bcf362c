# Layering check: the layers below the widgets must never reach Qt Widgets.
#
# orvane_widget_free(<target>...) marks targets; orvane_check_layering(), called
# once at the end of the top-level CMakeLists.txt, walks each marked target's
# LINK_LIBRARIES and INTERFACE_LINK_LIBRARIES transitively and stops the
# configure step when it meets Qt5::Widgets (or the Qt 6 name).

function(orvane_widget_free)
  set_property(GLOBAL APPEND PROPERTY ORVANE_WIDGET_FREE_TARGETS ${ARGN})
endfunction()

# Plain target name of one link item: generator expressions such as
# $<LINK_ONLY:x> or $<$<CONFIG:Debug>:x> give their last argument.
function(_orvane_link_item_name item out)
  set(name "${item}")
  while(name MATCHES "^\\$<")
    string(REGEX REPLACE "^\\$<[^:]*:(.*)>$" "\\1" inner "${name}")
    if(inner STREQUAL name)
      break()
    endif()
    set(name "${inner}")
  endwhile()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

function(orvane_check_layering)
  get_property(_roots GLOBAL PROPERTY ORVANE_WIDGET_FREE_TARGETS)
  set(_forbidden Qt5::Widgets Qt::Widgets Qt6::Widgets)
  set(_failed "")
  foreach(root IN LISTS _roots)
    if(NOT TARGET ${root})
      continue()
    endif()
    # Breadth-first walk; _from maps each reached target to the one that linked it.
    set(_queue ${root})
    set(_seen ${root})
    set(_chain_${root} ${root})
    while(_queue)
      list(POP_FRONT _queue t)
      set(_links "")
      get_target_property(_type ${t} TYPE)
      if(NOT _type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(_l ${t} LINK_LIBRARIES)
        if(_l)
          list(APPEND _links ${_l})
        endif()
      endif()
      get_target_property(_il ${t} INTERFACE_LINK_LIBRARIES)
      if(_il)
        list(APPEND _links ${_il})
      endif()
      foreach(item IN LISTS _links)
        if(item MATCHES "^::@")
          continue()  # directory markers of links made from another folder
        endif()
        _orvane_link_item_name("${item}" dep)
        if(dep IN_LIST _forbidden)
          list(APPEND _failed "${_chain_${t}} -> ${dep}")
          continue()
        endif()
        if(TARGET ${dep} AND NOT dep IN_LIST _seen)
          list(APPEND _seen ${dep})
          list(APPEND _queue ${dep})
          set(_chain_${dep} "${_chain_${t}} -> ${dep}")
        endif()
      endforeach()
    endwhile()
  endforeach()
  if(_failed)
    list(REMOVE_DUPLICATES _failed)
    list(JOIN _failed "\n  " _msg)
    message(FATAL_ERROR "Layering: a widget-free target reaches Qt Widgets:\n  ${_msg}\n"
      "Link the widget-free targets instead (orvane_ui_values, orvane_video_core, "
      "orvane_services_core, brisel_records).")
  endif()
endfunction()
