#!/usr/bin/env bash
# Installs what is needed, builds the application and the VST3 bundle, installs the bundle in
# ~/.vst3 and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESK_BUILD_TESTS=OFF -DTESK_BUILD_BENCH=OFF
cmake --build build/release --target TeskSynth_Standalone TeskSynth_VST3

artefacts=build/release/TeskSynth_artefacts/Release
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Tesk Synthesizer.vst3"
cp -r "$artefacts/VST3/Tesk Synthesizer.vst3" "$HOME/.vst3/"

exec "$artefacts/Standalone/Tesk Synthesizer"
