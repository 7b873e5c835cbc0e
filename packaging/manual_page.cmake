# Writes OUT, kestrin-host's manual page, from what `HOST --help` prints (the whole manual, made from
# conformance/forms/manual.txt), so that the page and --help say the same. Each heading of the help
# (a line at the left margin) is a section of the page; the lines under it are kept as they are,
# in no-fill mode at the left margin, so that the page reads as the help does.
#   cmake -DHOST=kestrin-host -DDATE=... -DVERSION=... -DOUT=kestrin-host.1 -P manual_page.cmake
execute_process(COMMAND "${HOST}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${HOST} --help failed: ${status}")
endif()
set(blank "")
set(section "")
set(page ".TH KESTRIN-HOST 1 \"${DATE}\" \"kestrin ${VERSION}\" \"User Commands\"\n")
# Lines one by one: a list of CMake would split at the semicolons of the text.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
while(NOT help STREQUAL "")
  string(FIND "${help}" "\n" end)
  if(end EQUAL -1)
    set(line "${help}")
    set(help "")
  else()
    string(SUBSTRING "${help}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${help}" ${next} -1 help)
  endif()
  if(line MATCHES "^[A-Z]")
    # The blank line before a heading is the section's own space.
    set(blank "")
    set(section "${line}")
    string(APPEND page ".SH ${line}\n")
    if(NOT section STREQUAL "NAME")
      string(APPEND page ".nf\n.in 0\n")
    endif()
  elseif(line STREQUAL "")
    set(blank "\n")
  elseif(section STREQUAL "NAME")
    # The whatis line: "kestrin-host \- what it is", at the margin.
    string(STRIP "${line}" line)
    string(APPEND page "${line}\n")
  else()
    string(APPEND page "${blank}")
    set(blank "")
    # A line that starts with a period or an apostrophe would be a request.
    if(line MATCHES "^[.']")
      set(line "\\&${line}")
    endif()
    string(APPEND page "${line}\n")
  endif()
endwhile()
string(APPEND page ".SH SEE ALSO
.fi
The integrator's guide, \\fI/usr/share/doc/kestrin\\-plugin\\-GENERATION/integrating.md\\fR.
")
file(WRITE "${OUT}" "${page}")
