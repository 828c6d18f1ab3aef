#!/bin/sh
# ctest: every help topic begins a page of the help PDF.
#   check-help-pdf.sh <quovadrel.pdf> <folder of the topics>
set -eu
pdf=$1
topics=$2
pages=$(pdfinfo "$pdf" | awk '/^Pages:/ { print $2 }')
firsts=$(for i in $(seq 1 "$pages"); do
  # The typeset ligatures come back as single characters.
  pdftotext -f "$i" -l "$i" -enc UTF-8 "$pdf" - | sed 's/ﬁ/fi/g; s/ﬂ/fl/g; s/ﬀ/ff/g' | grep -m1 -v '^[[:space:]]*$' || true
done)
for topic in "$topics"/*.html; do
  heading=$(sed -n 's:.*<h1>\([^<]*\)</h1>.*:\1:p' "$topic" | head -n 1)
  if ! printf '%s\n' "$firsts" | grep -qxF "$heading"; then
    echo "no page of $pdf begins with the heading '$heading' of $topic"
    exit 1
  fi
done
