# The user's guide: the README's user part (everything before "For
# developers") as one HTML page, with the screenshot beside it.
#   cmake -DREADME=README.md -DCMARK=cmark -DOUTPUT=guide.html -P make_guide.cmake
# Headings get the ids that the README's own links to them use (GitHub's:
# lower case, blanks as hyphens, other punctuation left out).
foreach(var README CMARK OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_guide.cmake needs -D${var}=")
  endif()
endforeach()

file(READ ${README} text)
string(FIND "${text}" "\n## For developers" end)
if(end LESS 0)
  message(FATAL_ERROR "${README} has no \"For developers\" part to end the user's part at")
endif()
string(SUBSTRING "${text}" 0 ${end} text)
# The picture lies beside the page; the developers' part is not in it.
string(REPLACE "](data/screenshots/" "](" text "${text}")
string(REGEX REPLACE "\\[For developers\\]\\(#for-developers\\)" "the README's part for developers" text "${text}")

get_filename_component(dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
file(WRITE ${OUTPUT}.md "${text}")
execute_process(COMMAND ${CMARK} --to html ${OUTPUT}.md
  OUTPUT_VARIABLE body RESULT_VARIABLE status)
file(REMOVE ${OUTPUT}.md)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CMARK} failed (${status})")
endif()

string(REGEX MATCHALL "<h[1-6]>[^<]*</h[1-6]>" headings "${body}")
foreach(heading IN LISTS headings)
  string(REGEX REPLACE "^<h([1-6])>([^<]*)</h[1-6]>$" "\\1" level "${heading}")
  string(REGEX REPLACE "^<h[1-6]>([^<]*)</h[1-6]>$" "\\1" title "${heading}")
  string(TOLOWER "${title}" id)
  string(REGEX REPLACE "[^a-z0-9 _-]" "" id "${id}")
  string(REPLACE " " "-" id "${id}")
  string(REPLACE "${heading}" "<h${level} id=\"${id}\">${title}</h${level}>" body "${body}")
endforeach()

file(WRITE ${OUTPUT} "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<title>Brightmere: user's guide</title>
<style>
body { max-width: 46em; margin: 2em auto; padding: 0 1em; font-family: sans-serif; line-height: 1.5; }
img { max-width: 100%; height: auto; }
pre { overflow-x: auto; padding: 0.5em; background: #f4f4f4; }
code { font-family: monospace; }
</style>
</head>
<body>
${body}</body>
</html>
")
