#!/bin/sh
# Export time of a generated long document: pandoc with our cross-reference filter and citation
# processing against pandoc with citation processing alone, for DOCX and HTML, at 1x and 10x the
# document; then the first-export installation time. Usage: bench/export_bench.sh BUILD [RUNS]
# BUILD must be configured with -DPENVARA_BUILD_BENCHMARKS=ON (for converter_install_once and
# json_passthrough).
set -eu
build=$(cd "$1" && pwd)
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The converter folder as an installation lays it out.
mkdir "$work/pandoc"
(cd "$work/pandoc" && cmake -E tar xf "$build/converter/pandoc.zip")

# 50 bibliography entries.
i=1
while [ $i -le 50 ]; do
  printf '@article{ref%d,\n  title = {A Study of Topic %d},\n  author = {Author, First and Writer, Second},\n  journal = {Journal of Studies},\n  year = {%d}\n}\n\n' $i $i $((1970 + i))
  i=$((i + 1))
done > "$work/pandoc/ref.bib"
convert -size 32x32 xc:steelblue "$work/pandoc/img.png"

# COPIES copies of one part: 100 labelled items (34 figures, 33 equations, 33 tables), a reference to
# each, 50 citations and enough text for about 50 pages. Labels carry the copy's number.
document() {
  awk -v copies="$1" 'BEGIN {
    for (c = 1; c <= copies; c++) for (n = 1; n <= 100; n++) {
      printf "## Section %d.%d\n\n", c, n
      for (j = 0; j < 6; j++)
        printf "This paragraph stands for the running text of a long technical document, with words enough to fill a line or two of a page, and a formula $a_%d + b^2$ inline. ", n
      printf "\n\n"
      if (n % 3 == 0) printf "![Figure %d of copy %d](img.png){#fig:c%dn%d}\n\nAs @fig:c%dn%d shows.\n\n", n, c, c, n, c, n
      else if (n % 3 == 1) printf "$$x_{%d} = \\sum_{i=1}^{n} i^2$$ {#eq:c%dn%d}\n\nBy @eq:c%dn%d.\n\n", n, c, n, c, n
      else printf ": Table %d {#tbl:c%dn%d}\n\n| a | b |\n|---|---|\n| %d | %d |\n\nSee [@tbl:c%dn%d].\n\n", n, c, n, n, n, c, n
      if (n % 2 == 0) printf "As reported before [@ref%d].\n\n", n / 2
    }
  }'
}
document 1 > "$work/doc1.md"
document 10 > "$work/doc10.md"

common='--citeproc --bibliography=ref.bib --csl=china-national-standard-gb-t-7714-2015-numeric.csl -M reference-section-title=References'
docx='--reference-doc=ref.docx -M link-citations=true default.yaml'
html='-s --katex'
cd "$work/pandoc"
export PATH="$work/pandoc:$PATH"
for size in 1 10; do
  in="$work/doc$size.md"
  echo "== ${size}x ($(wc -w < "$in") words)"
  hyperfine -N --runs "$runs" --export-markdown "$work/docx$size.md" \
    -n "docx filter+citeproc" "./pandoc -F pandoc-crossref $common $docx $in -o $work/out.docx" \
    -n "docx citeproc" "./pandoc $common $docx $in -o $work/out.docx" > /dev/null
  cat "$work/docx$size.md"
  hyperfine -N --runs "$runs" --export-markdown "$work/html$size.md" \
    -n "html filter+citeproc" "./pandoc $html -F pandoc-crossref $common -M link-citations=true default.yaml $in -o $work/out.html" \
    -n "html citeproc" "./pandoc $html $common -M link-citations=true default.yaml $in -o $work/out.html" > /dev/null
  cat "$work/html$size.md"
done

# CPU seconds (user + system) of the whole conversion, children included, which a loaded machine
# disturbs far less than wall time; and of the filter alone on the document pandoc hands it.
cpu() { /usr/bin/time -f '%U %S' "$@" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.2f", $1 + $2 }'; }
# A filter that hands the document back unchanged: what pandoc's JSON exchange with any filter costs.
printf '#!/bin/sh\nexec cat\n' > "$work/pandoc/passthru"
chmod +x "$work/pandoc/passthru"
echo "== CPU seconds: with filter / without / pass-through filter / filter alone / JSON pass-through alone (ratio)"
for size in 1 10; do
  in="$work/doc$size.md"
  ./pandoc -t json "$in" -o "$work/doc$size.json"
  for r in $(seq "$runs"); do
    with=$(cpu ./pandoc -F pandoc-crossref $common $docx "$in" -o "$work/out.docx")
    without=$(cpu ./pandoc $common $docx "$in" -o "$work/out.docx")
    passthru=$(cpu ./pandoc -F passthru $common $docx "$in" -o "$work/out.docx")
    alone=$(cpu sh -c "./pandoc-crossref docx < $work/doc$size.json")
    # The filter's own work against parsing and writing the same document back with the same library.
    anchor=$(cpu sh -c "$build/bench/json_passthrough < $work/doc$size.json")
    ratio=$(awk -v a="$alone" -v b="$anchor" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
    echo "docx ${size}x: $with / $without / $passthru / $alone / $anchor ($ratio)"
  done
done

echo "== first-export installation (ms)"
r=0
while [ $r -lt "$runs" ]; do "$build/bench/converter_install_once"; r=$((r + 1)); done
