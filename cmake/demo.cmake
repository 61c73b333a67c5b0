# The six demo clips of the first-run demo project, generated with ffmpeg from lavfi sources into
# demo/ beside the program (nothing is committed). Each is short, has its own colour, label,
# length and tone, a moving bar so it plays like video, and sound.
find_program(MORVALE_FFMPEG ffmpeg)
find_file(MORVALE_DEMO_FONT DejaVuSans-Bold.ttf
  PATHS /usr/share/fonts/truetype/dejavu /usr/share/fonts/dejavu NO_DEFAULT_PATH)

# Programs run from the build tree (tests, benchmarks) find the clips here when their own
# resource folder has none.
target_compile_definitions(morvale_core PRIVATE MORVALE_DEMO_BUILD_DIR="${MORVALE_OUTPUT_DIR}")

if(NOT MORVALE_FFMPEG OR NOT MORVALE_DEMO_FONT)
  message(WARNING "ffmpeg or the DejaVu font (fonts-dejavu-core) is missing: no demo clips")
  return()
endif()

set(MORVALE_DEMO_DIR "${MORVALE_OUTPUT_DIR}/demo")
# name | label | background | tone in Hz | seconds
set(MORVALE_DEMO_CLIPS
  "hook-1|HOOK 1|0x1f6feb|440|3"
  "hook-2|HOOK 2|0x6e40c9|494|2.5"
  "body-1|BODY 1|0x1a7f37|523|4"
  "body-2|BODY 2|0x0f766e|587|3.5"
  "cta-1|CTA 1|0xd1242f|659|2.5"
  "cta-2|CTA 2|0xbc4c00|740|3")

set(demo_outputs)
foreach(entry IN LISTS MORVALE_DEMO_CLIPS)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 label)
  list(GET fields 2 colour)
  list(GET fields 3 tone)
  list(GET fields 4 seconds)
  set(out "${MORVALE_DEMO_DIR}/${name}.mp4")
  set(font "fontfile=${MORVALE_DEMO_FONT}")
  set(graph
    "[0:v][1:v]overlay=x='-w+t/${seconds}*(W+w)':y=H-260,"
    "drawtext=${font}:text='${label}':fontsize=150:fontcolor=white:borderw=6:bordercolor=black@0.45:"
    "x=(w-text_w)/2:y=(h-text_h)/2-40,"
    "drawtext=${font}:text='Morvale demo':fontsize=46:fontcolor=white@0.85:"
    "x=(w-text_w)/2:y=(h-text_h)/2+110,format=yuv420p[v]")
  string(JOIN "" graph ${graph})
  add_custom_command(OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${MORVALE_DEMO_DIR}"
    COMMAND "${MORVALE_FFMPEG}" -hide_banner -loglevel error -y
      -f lavfi -i "color=c=${colour}:s=720x1280:r=30:d=${seconds}"
      -f lavfi -i "color=c=white:s=180x28:r=30:d=${seconds}"
      -f lavfi -i "sine=frequency=${tone}:sample_rate=48000:duration=${seconds}"
      -filter_complex "${graph}" -map "[v]" -map 2:a
      -c:v libx264 -preset veryfast -crf 23 -c:a aac -b:a 128k -ac 2
      -movflags +faststart -shortest "${out}"
    DEPENDS "${CMAKE_CURRENT_LIST_FILE}"
    COMMENT "Generating demo clip ${name}.mp4"
    VERBATIM)
  list(APPEND demo_outputs "${out}")
endforeach()

add_custom_target(morvale_demo ALL DEPENDS ${demo_outputs})
# Tests link the core and look at the clips, so the clips are made before the core is.
add_dependencies(morvale_core morvale_demo)
