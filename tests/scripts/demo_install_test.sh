#!/usr/bin/env bash
# After scripts/demo, `cmake --install build/demo --prefix P` installs what the demo built, and
# only that: every file the install copies out of the demo's tree is made by the demo's build
# target (or by configuring the tree), and the tool and the library are among them. Checked on
# the tree as scripts/demo configures it, without building it.
#   demo_install_test.sh SOURCE_DIR WORK_DIR
set -u
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
output=$(cd "$source_dir" && LUMIVEX_BUILD_ROOT="$work" scripts/demo --configure-only 2>&1) || {
  echo "FAIL: scripts/demo --configure-only: $output"
  exit 1
}
tree=$(sed -n 's/^demo tree: //p' <<<"$output")
target=$(sed -n 's/^demo target: //p' <<<"$output")
[ -d "$tree" ] && [ -n "$target" ] || { echo "FAIL: no tree or target in: $output"; exit 1; }
tree=$(cd "$tree" && pwd)

# What the demo's build makes: everything its target depends on. `ninja -t inputs` leaves out
# what a phony target (all, tools/all) names directly, so those are followed by hand.
declare -A built=()
add_built() {
  local path=$1
  [[ $path == /* ]] || path=$tree/$path
  built[$path]=1
}
phony=("$target")
while [ ${#phony[@]} -gt 0 ]; do
  node=${phony[0]}
  phony=("${phony[@]:1}")
  query=$(cd "$tree" && ninja -t query "$node") || { echo "FAIL: ninja -t query $node"; exit 1; }
  grep -q "^  input: phony$" <<<"$query" || continue
  while IFS= read -r input; do
    add_built "$input"
    phony+=("$input")
  done < <(awk '/^  input:/ { inside = 1; next } /^  outputs:/ { inside = 0 }
                inside { sub(/^ +(\| +|\|\| +)?/, ""); print }' <<<"$query")
done
while IFS= read -r path; do add_built "$path"; done < <(cd "$tree" && ninja -t inputs "$target")

# Every quoted path inside the build tree in a file(INSTALL ...) of the install scripts.
installed=$(find "$tree" -name cmake_install.cmake -exec awk '
  /file\(INSTALL/ { inside = 1 }
  inside {
    line = $0
    while (match(line, /"[^"]*"/)) {
      print substr(line, RSTART + 1, RLENGTH - 2)
      line = substr(line, RSTART + RLENGTH)
    }
    if ($0 ~ /\)[[:space:]]*$/) inside = 0
  }' {} + | grep -F "$tree/" | sort -u)

failures=0
while IFS= read -r path; do
  [ -n "$path" ] || continue
  [ -e "$path" ] && continue   # made by configuring (package files, the .pc file)
  [ -n "${built[$path]+set}" ] && continue
  # A library's version links (liblumivex.so.2) come with the file they name.
  for made in "${!built[@]}"; do
    [[ $made == "$path".* ]] && continue 2
  done
  echo "FAIL: the install copies ${path#"$tree"/}, which the demo (target $target) does not build"
  failures=$((failures + 1))
done <<<"$installed"
for expected in tools/lumivex src/liblumivex.so; do
  grep -qx -- "$tree/$expected" <<<"$installed" || {
    echo "FAIL: the install does not copy $expected"
    failures=$((failures + 1))
  }
done
[ $failures -eq 0 ] && echo "the demo installs what it builds: $(wc -l <<<"$installed") files"
exit $((failures > 0))
