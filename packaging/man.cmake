# Writes a man page from a program's --help and --version with help2man. The folders --help
# shows are those of the machine running it: the build's pictures folder is replaced by
# @CLUTCH_PICTURES@ (the installed folder, filled in at install time), and the save folder is
# shown from a home of "~".
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env --unset=XDG_DATA_HOME HOME=~ SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
          "${HELP2MAN}" --no-info --no-discard-stderr --section "${SECTION}" --name "${NAME}" "${PROGRAM}"
  OUTPUT_VARIABLE page
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man ${PROGRAM} failed (${rc})")
endif()
# help2man writes a hyphen as roff's \-, so a folder with one in its name is found in that form.
string(REPLACE "-" "\\-" build_assets_roff "${BUILD_ASSETS}")
string(REPLACE "${BUILD_ASSETS}" "@CLUTCH_PICTURES@" page "${page}")
string(REPLACE "${build_assets_roff}" "@CLUTCH_PICTURES@" page "${page}")
file(WRITE "${OUT}" "${page}")
