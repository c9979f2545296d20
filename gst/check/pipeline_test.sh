#!/usr/bin/env bash
# The element in real pipelines, through gst-launch-1.0 with the built plugin:
#   - y4m clips through `y4mdec ! lumivex` give the frames `lumivex enhance` writes (whole
#     frame and library region, full and partial strength, sizes on and off multiples of 8):
#     both decoded by y4mdec, compared in every visible byte; where GStreamer's I420 rows are
#     packed (width a multiple of 4, even height) also the whole `y4mdec ! lumivex ! y4menc`
#     file, decoded again (y4menc of this GStreamer writes odd sizes with its row padding);
#   - 300 frames of videotestsrc at 1280x720 in each format, and frames shared by a tee (not
#     writable: the element writes into downstream buffers), end cleanly with no warning.
# Usage: pipeline_test.sh GST_LAUNCH PLUGIN_DIR LUMIVEX_TOOL CLIP_TOOL WORK_DIR
set -u
launch=$1 plugin_dir=$2 tool=$3 clip_tool=$4 work=$5
export GST_PLUGIN_PATH=$plugin_dir
rm -rf "$work" && mkdir -p "$work" || exit 1
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs a pipeline; fails on a non-zero exit or any warning or error it prints.
run() {
  local log=$work/run.log
  if ! "$launch" -q -e "$@" >"$log" 2>&1; then
    fail "pipeline failed: $*"; cat "$log"; return 1
  fi
  if grep -qiE 'warning|error|critical' "$log"; then
    fail "pipeline reported problems: $*"; cat "$log"; return 1
  fi
}

compare_with_tool() {  # clip width height, element properties, tool options
  local name=$1 width=$2 height=$3 properties=$4 options=$5
  local clip=$work/$name.y4m tag
  tag=$work/$(echo "$name $properties" | tr ' =.' '___')
  # shellcheck disable=SC2086
  if ! "$tool" enhance "$clip" "$tag.tool.y4m" --quiet $options; then
    fail "lumivex enhance $name $options failed"; return
  fi
  run filesrc location="$tag.tool.y4m" ! y4mdec ! filesink location="$tag.tool.raw" || return
  # shellcheck disable=SC2086
  run filesrc location="$clip" ! y4mdec ! lumivex $properties \
    ! filesink location="$tag.element.raw" || return
  if ! "$clip_tool" compare "$tag.element.raw" "$tag.tool.raw" "$width" "$height"; then
    fail "$name with '$properties' differs from lumivex enhance $options"; return
  fi
  echo "ok: $name with '$properties' equals lumivex enhance $options"
  if [ $((width % 4)) -eq 0 ] && [ $((height % 2)) -eq 0 ]; then
    # shellcheck disable=SC2086
    run filesrc location="$clip" ! y4mdec ! lumivex $properties ! y4menc \
      ! filesink location="$tag.element.y4m" || return
    run filesrc location="$tag.element.y4m" ! y4mdec ! filesink location="$tag.y4menc.raw" \
      || return
    if cmp -s "$tag.y4menc.raw" "$tag.tool.raw"; then
      echo "ok: $name through y4menc with '$properties' equals lumivex enhance $options"
    else
      fail "$name through y4menc with '$properties' differs from lumivex enhance $options"
    fi
  fi
}

"$clip_tool" write "$work/odd.y4m" 163 97 12 || fail "could not write odd.y4m"
"$clip_tool" write "$work/even.y4m" 320 240 8 || fail "could not write even.y4m"
"$clip_tool" write "$work/wide.y4m" 204 150 6 || fail "could not write wide.y4m"
run videotestsrc pattern=smpte num-buffers=6 ! "video/x-raw,format=I420,width=200,height=152" \
  ! y4menc ! filesink location="$work/testsrc.y4m"
compare_with_tool odd 163 97 "" ""
compare_with_tool even 320 240 "" ""
compare_with_tool wide 204 150 "" ""
compare_with_tool testsrc 200 152 "" ""
compare_with_tool odd 163 97 "whole-frame=false" "--library-region"
compare_with_tool wide 204 150 "whole-frame=false" "--library-region"
compare_with_tool odd 163 97 "strength=0.6" "--strength 0.6"
compare_with_tool even 320 240 "strength=0.3" "--strength 0.3"

for format in NV21 NV12 I420 RGBA RGBx; do
  run videotestsrc num-buffers=300 pattern=ball \
    ! "video/x-raw,format=$format,width=1280,height=720,framerate=30/1" \
    ! lumivex ! fakesink && echo "ok: 300 frames of $format at 1280x720"
done
run videotestsrc num-buffers=30 ! "video/x-raw,format=I420,width=330,height=186" \
  ! tee name=t ! queue ! lumivex ! fakesink t. ! queue ! fakesink \
  && echo "ok: frames shared by a tee"

if [ "$failures" -ne 0 ]; then
  echo "$failures pipeline checks failed"
  exit 1
fi
