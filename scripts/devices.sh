#!/usr/bin/env bash
# Sourced by run.sh: when the machine has no camera or no microphone, the demo devices of
# build/gst-plugins stand in for the missing ones.
has_camera() { compgen -G "/dev/video*" >/dev/null; }
has_microphone() {
  if command -v pactl >/dev/null 2>&1 && pactl list short sources 2>/dev/null | grep -vq '\.monitor'; then
    return 0
  fi
  [[ -r /proc/asound/cards ]] && ! grep -q 'no soundcards' /proc/asound/cards && grep -q '[0-9] \[' /proc/asound/cards
}
demo=()
has_camera || demo+=(camera)
has_microphone || demo+=(microphone)
if ((${#demo[@]} > 0)); then
  export GST_PLUGIN_PATH="$PWD/build/gst-plugins${GST_PLUGIN_PATH:+:$GST_PLUGIN_PATH}"
  VIDORRA_DEMO_DEVICES=$(IFS=,; echo "${demo[*]}")
  export VIDORRA_DEMO_DEVICES
  echo "vidorra.run: no $(IFS=/; echo "${demo[*]}") found: adding the demo device(s) ($VIDORRA_DEMO_DEVICES)"
fi
