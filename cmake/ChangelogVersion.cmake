# The version has one home: the newest entry of debian/changelog, as in
# "parag (0.1.0) unstable; urgency=medium". The packages take it from there and
# the build from here, so the two cannot disagree.
set(_changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
file(STRINGS ${_changelog} _newest_entry LIMIT_COUNT 1)
if(NOT _newest_entry MATCHES "^parag \\(([0-9]+\\.[0-9]+\\.[0-9]+)[^)]*\\)")
  message(FATAL_ERROR "debian/changelog: the first line does not start with "
                      "\"parag (MAJOR.MINOR.PATCH)\": ${_newest_entry}")
endif()
set(PARAG_VERSION ${CMAKE_MATCH_1})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_changelog})
unset(_changelog)
unset(_newest_entry)
