# The overlay fonts shipped beside the program: Regular, Medium and Bold of the four families the
# overlay scripts name, copied out of the page's npm packages into ${MORVALE_OUTPUT_DIR}/fonts.
set(MORVALE_FONT_PACKAGES "${CMAKE_SOURCE_DIR}/ui/node_modules/@expo-google-fonts")
set(MORVALE_OVERLAY_FONTS "")
foreach(family IN ITEMS "space-grotesk:SpaceGrotesk" "jetbrains-mono:JetBrainsMono" "lora:Lora" "inter:Inter")
  string(REPLACE ":" ";" parts "${family}")
  list(GET parts 0 package)
  list(GET parts 1 stem)
  foreach(style IN ITEMS 400Regular 500Medium 700Bold)
    set(source "${MORVALE_FONT_PACKAGES}/${package}/${style}/${stem}_${style}.ttf")
    set(target "${MORVALE_OUTPUT_DIR}/fonts/${stem}_${style}.ttf")
    if(NOT EXISTS "${source}")
      message(WARNING "Overlay font ${source} is missing; run scripts/setup.sh (npm ci in ui/)")
      continue()
    endif()
    add_custom_command(OUTPUT "${target}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${MORVALE_OUTPUT_DIR}/fonts"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${source}" "${target}"
      DEPENDS "${source}"
      COMMENT "Shipping overlay font ${stem}_${style}.ttf")
    list(APPEND MORVALE_OVERLAY_FONTS "${target}")
  endforeach()
endforeach()
add_custom_target(morvale_overlay_fonts ALL DEPENDS ${MORVALE_OVERLAY_FONTS})
# Whatever links the core (the program, tests that burn text into frames) finds the fonts in place.
add_dependencies(morvale_core morvale_overlay_fonts)
