#!/usr/bin/env bash
# The player's frame of 500 lit cubes at 1280 x 720 against Godot 3.2's for the same scene, both in a
# window under xvfb-run on llvmpipe, frames unpaced (vertical sync off, no frame rate cap). Three
# alternating pairs; prints each pair's frame times and the median of the player-to-Godot ratios.
#
# Usage: bench/lit_cubes_against_godot.sh
#   ILVAR_BUILD_DIR   the build with ilvar-player, ilvar-databuilder and Data/Managed (default: build)
# Installs Debian's godot3-runner when it is missing (the benchmark's own dependency: the project's
# builds and tests never need it).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${ILVAR_BUILD_DIR:-$root/build}" && pwd)"
here="$root/bench/godot_lit_cubes"

if ! command -v godot3-runner >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends godot3-runner >/dev/null
fi
for tool in xvfb-run mcs python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "lit_cubes_against_godot: $tool is missing (scripts/setup-deps installs it)" >&2; exit 1; }
done
for file in "$build/Classes/ilvar-player" "$build/Tools/databuilder/ilvar-databuilder" "$build/Data/Managed/IlvarEngine.dll"; do
  [ -e "$file" ] || { echo "lit_cubes_against_godot: $file is missing: build ilvar-player, ilvar-databuilder and ilvar_demo_data" >&2; exit 1; }
done

work="$(mktemp -d /tmp/ilvar_lit_cubes_XXXXXX)"
trap 'rm -rf "$work"' EXIT
data="$work/Data"
python3 "$here/scene.py" > "$work/scene.json"
"$build/Tools/databuilder/ilvar-databuilder" "$work/scene.json" "$data" >/dev/null
mkdir -p "$data/Managed"
cp "$build/Data/Managed/IlvarEngine.dll" "$data/Managed/"
[ -e "$build/Data/Managed/IlvarReserved.dll" ] && cp "$build/Data/Managed/IlvarReserved.dll" "$data/Managed/"
mcs -nologo -target:library -out:"$data/Managed/LitCubesTiming.dll" -r:"$data/Managed/IlvarEngine.dll" "$here/LitCubesTiming.cs"
# Godot writes its import cache and settings into the project: a copy of it keeps the tree clean.
cp -r "$here" "$work/godot"

screen="-screen 0 1920x1080x24"
player_ms() {
  XDG_DATA_HOME="$work" XDG_CACHE_HOME="$work" timeout 300 xvfb-run -a -s "$screen" \
    "$build/Classes/ilvar-player" --data "$data" --window 1280x720 > "$work/player.txt" 2>&1 || true
  sed -n 's/^Player frame ms: \([0-9.]*\) at 1280x720$/\1/p' "$work/player.txt" | tail -n 1
}
godot_ms() {
  HOME="$work" timeout 300 xvfb-run -a -s "$screen" godot3-runner --path "$work/godot" > "$work/godot.txt" 2>&1 || true
  sed -n 's/^Godot frame ms: \([0-9.]*\)$/\1/p' "$work/godot.txt" | tail -n 1
}

ratios=()
for pair in 1 2 3; do
  player="$(player_ms)"
  godot="$(godot_ms)"
  if [ -z "$player" ]; then echo "the player printed no frame time:" >&2; cat "$work/player.txt" >&2; exit 1; fi
  if [ -z "$godot" ]; then echo "Godot printed no frame time:" >&2; cat "$work/godot.txt" >&2; exit 1; fi
  ratio="$(python3 -c "print('%.3f' % ($player / $godot))")"
  ratios+=("$ratio")
  echo "pair $pair: player $player ms, Godot $godot ms a frame: ratio $ratio"
done
median="$(printf '%s\n' "${ratios[@]}" | sort -n | sed -n 2p)"
echo "lit cubes at 1280x720, player frame / Godot 3.2 frame (median of 3 pairs): $median (goal: at most 0.6)"
