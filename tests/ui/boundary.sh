#!/usr/bin/env bash
# Fails when code above platform/ includes a header of the machine.
set -u
top=$1
pattern='#[[:space:]]*include[[:space:]]*[<"](SDL|ft2build|freetype|fontconfig|unistd|fcntl|dirent|sys/|pthread|termios|dlfcn|poll|signal\.h)'
hits=$(grep -rnE "$pattern" "$top/shell" "$top/ui" "$top/pictures" "$top/stereo" "$top/fine" "$top/scene" \
  "$top/convert" "$top/shared" "$top/dialogs" 2>/dev/null)
if [ -n "$hits" ]; then
  echo "machine headers above platform/:"
  echo "$hits"
  exit 1
fi
echo "platform boundary holds"
