#!/usr/bin/env bash
# Sourced by the benchmarks that time the job's own ffmpeg run; uses their $work (with calls/
# and saved/ in it), $ffmpeg and $cli.

# The processing run our code makes for this song and preset with these tonquel-cli options,
# recorded by an ffmpeg stand-in that notes its arguments and hands over to the real one; the
# output is written into the work folder.
recorded_job_arguments() {  # song, preset, [tonquel-cli options...]
  local song=$1 preset=$2 call
  shift 2
  rm -f "$work/calls"/*
  cat >"$work/recorder" <<RECORDER
#!/bin/sh
printf '%s\0' "\$@" > "$work/calls/\$\$"
exec "$ffmpeg" "\$@"
RECORDER
  chmod +x "$work/recorder"
  TONQUEL_FFMPEG=$work/recorder "$cli" process "$@" --preset "$preset" --output-dir "$work/saved" --force "$song" >/dev/null
  for call in "$work/calls"/*; do
    # The job's run decodes its own output again (-dec) for the meters; no other run does.
    if grep -qz -- '^-dec$' "$call"; then
      mapfile -d '' job_arguments <"$call"
      # The job's output follows "-nostats"; the decoded output for the meters comes after it.
      local i
      for i in "${!job_arguments[@]}"; do
        [[ ${job_arguments[i]} == -nostats ]] && job_arguments[i + 1]=$work/bare-output.${song##*.}
      done
      return 0
    fi
  done
  echo "no processing run was recorded" >&2
  exit 1
}
