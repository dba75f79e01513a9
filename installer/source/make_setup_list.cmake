# Writes DIR/setup.lst from TEMPLATE: every "@name@" becomes the date (month/day/year) and the
# size in bytes of DIR/name, the fields 8 and 9 of a file line. A named file that is missing
# stops the build, so the list never names a file the source lacks.
file(READ ${TEMPLATE} text)
string(REGEX MATCHALL "@[^@\n]+@" names "${text}")
list(REMOVE_DUPLICATES names)
foreach(marker ${names})
  string(REGEX REPLACE "^@(.*)@$" "\\1" name "${marker}")
  if(NOT EXISTS ${DIR}/${name} OR IS_DIRECTORY ${DIR}/${name})
    message(FATAL_ERROR "setup.lst names ${name}, which is not in ${DIR}")
  endif()
  file(SIZE ${DIR}/${name} size)
  file(TIMESTAMP ${DIR}/${name} date "%m/%d/%Y")
  string(REPLACE "${marker}" "${date},${size}" text "${text}")
endforeach()
file(WRITE ${DIR}/setup.lst "${text}")
