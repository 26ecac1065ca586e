#!/usr/bin/env bash
# Builds the demo program and writes pictures of the demo windows: screens.sh [folder]
# (default: build/screens), at 100% and, in its folder 200, at 200%. Runs on Qt's offscreen
# platform unless a display is set.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/screens}"
mkdir -p "$out"
cmake -S "$root" -B "$root/build/plain" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/plain" -j3 --target ui_screens mfc_screens fw_ui_screens
cmake --build "$root/build/plain" -j2 --target atl_control mmobjects_play_ctrl verprobe_screens mmcapture_capture
cmake --build "$root/build/plain" -j2 --target fw_ui_gdip_controls fw_ui_themed_controls fw_ui_dialogs fw_ui_small_controls qv_engine_media_details
cmake --build "$root/build/plain" -j2 --target qv_app_dialogs qv_views_main_view
# Every picture at 100% (in the folder) and at 200% (in its folder 200).
mkdir -p "$out/200"
for scale in 1 2; do
  dir="$out"
  [ "$scale" = 1 ] || dir="$out/${scale}00"
  export QT_SCALE_FACTOR="$scale" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
  "$root/build/plain/bin/ui_screens" "$dir"
  "$root/build/plain/bin/mfc_screens" "$dir"
  # The task lists, 20 tasks in each state and mixed, and their columns dialog.
  "$root/build/plain/bin/fw_ui_screens" "$dir"
  # The ATL control base: its test control activated in a container window.
  ZR_SCREENS_DIR="$dir" "$root/build/plain/bin/atl_control" --gtest_filter='*ActivatesInPlace*' >/dev/null
  # The library's playback control in a container window, paused in a clip made by ffmpeg, and
  # its property frame on the stock colour page.
  ZR_SCREENS_DIR="$dir" "$root/build/plain/bin/mmobjects_play_ctrl" --gtest_filter='*PlaysAFile*:*PropertyPages*' \
    >/dev/null
  # The version checker's dialog filled from a loopback service, on a real X server: the display
  # in force, else one of xvfb-run's.
  if [ -n "${DISPLAY:-}" ]; then
    QT_QPA_PLATFORM=xcb "$root/build/plain/bin/verprobe_screens" "$dir"
  elif command -v xvfb-run >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x1024x24' "$root/build/plain/bin/verprobe_screens" "$dir"
  else
    "$root/build/plain/bin/verprobe_screens" "$dir"
  fi
  # The converter's controls: picture and label controls, the splash, the panel with progress
  # bars, the sliders with their scroll tip.
  ZR_SCREENS_DIR="$dir" "$root/build/plain/bin/fw_ui_gdip_controls" --gtest_filter='*Bitmap*:*Label*:*Screens*' >/dev/null
  ZR_SCREENS_DIR="$dir" "$root/build/plain/bin/fw_ui_themed_controls" --gtest_filter='*Groove*:*Screens*' >/dev/null
  # The converter's file-information sheet on its Video page, for a clip made by ffmpeg.
  ZR_SCREENS_DIR="$dir" "$root/build/plain/bin/qv_engine_media_details" --gtest_filter='*FileInformationSheetShows*' \
    >/dev/null
  # The capture control in a container window, previewing the virtual camera while it records.
  ZR_SCREENS_DIR="$dir" "$root/build/plain/bin/mmcapture_capture" --gtest_filter='*RecordsAShortClipInsideItsWindow*' \
    >/dev/null
  # The framework's dialogs (message box, overwrite, job progress, wait, count-down), About box and tip.
  ZR_SCREENS_DIR="$dir" "$root/build/plain/bin/fw_ui_dialogs" \
    --gtest_filter='*FitsItsText*:*SizesItself*:*PumpsMessages*:*WaitBox*:*CountDownEnds*' >/dev/null
  ZR_SCREENS_DIR="$dir" "$root/build/plain/bin/fw_ui_small_controls" --gtest_filter='*AboutBox*:*TipPaints*' >/dev/null
  # The converter's preferences, DVD choice (two discs in faked drives), schedule and the wait
  # for the scheduled start.
  ZR_SCREENS_DIR="$dir" "$root/build/plain/bin/qv_app_dialogs" \
    --gtest_filter='*PreferencesTemplateFollows*:*OnlyDvdVideoDrives*:*ScheduleOverwriteAndTurnOff*:*EndsWhenTheScheduler*' \
    >/dev/null
  # The main window: empty, tasks waiting, thumbnails, converting, done with errors, the player
  # playing a converted task, a DVD task chosen.
  ZR_SCREENS_DIR="$dir" "$root/build/plain/bin/qv_views_main_view" --gtest_filter='*ScreensOfTheMainWindow*' >/dev/null 2>&1
done
