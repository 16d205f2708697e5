# Writes a Qt resource file that lists every file of the built front end under the prefix "/ui".
# Usage: cmake -DDIST=<built front end> -DQRC=<resource file to write> -P write_qrc.cmake
file(GLOB_RECURSE files RELATIVE "${DIST}" "${DIST}/*")
list(SORT files)
set(text "<RCC>\n  <qresource prefix=\"/ui\">\n")
foreach(file IN LISTS files)
  string(APPEND text "    <file alias=\"${file}\">${DIST}/${file}</file>\n")
endforeach()
string(APPEND text "  </qresource>\n</RCC>\n")
file(WRITE "${QRC}" "${text}")
