# Run by CPack after it made the package (CPACK_POST_BUILD_SCRIPTS). Its DEB generator gives every
# package with a shared object under /usr/lib a postinst and a postrm that run ldconfig. The only
# shared object here is the command-line tool's module, which the tool opens by its path: it is in
# no folder of the loader's, so those scripts would only rebuild the loader's cache on every
# install and removal (lintian: maintscript-calls-ldconfig). The package needs no maintainer
# scripts at all (dpkg's triggers update the desktop, icon and manual page caches), so they go.
find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/without-ldconfig-scripts)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${DPKG_DEB} --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  foreach(script postinst:configure postrm:remove)
    string(REPLACE ":" ";" script ${script})
    list(GET script 0 name)
    list(GET script 1 action)
    # Exactly what the generator writes; anything else is left for a person to look at.
    set(expected "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"${action}\" ]; then\n\tldconfig\nfi\n")
    file(READ ${tree}/DEBIAN/${name} text)
    if(NOT text STREQUAL expected)
      message(FATAL_ERROR "${deb}: its ${name} is not the ldconfig call expected:\n${text}")
    endif()
    file(REMOVE ${tree}/DEBIAN/${name})
  endforeach()
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zxz --build ${tree} ${deb} COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
  file(REMOVE_RECURSE ${tree})
endforeach()
