#!/usr/bin/env bash
# Checks the ELF files given for the hardening of a tree built without a
# sanitizer: read-only relocations made at start (GNU_RELRO and BIND_NOW), a
# stack guard in the project's own frames (__stack_chk_fail called) and, for
# programs (--program FILE), position independence (PIE) and checked string
# and memory calls (__*_chk). Says what each file lacks; fails when any
# lacks something.
set -u
failed=0
check() {
  local kind=$1 file=$2 lacks=() headers dynamic symbols
  if ! headers=$(readelf -W -h -l "$file" 2>&1); then
    echo "$file: not an ELF file: $headers"
    failed=1
    return
  fi
  dynamic=$(readelf -W -d "$file")
  symbols=$(readelf -W --dyn-syms "$file")
  grep -q 'GNU_RELRO' <<<"$headers" || lacks+=("RELRO")
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || lacks+=("BIND_NOW")
  grep -q ' __stack_chk_fail' <<<"$symbols" || lacks+=("stack protector")
  if [ "$kind" = program ]; then
    grep -Eq 'Type: +DYN' <<<"$headers" && grep -Eq '\(FLAGS_1\).*PIE' <<<"$dynamic" || lacks+=("PIE")
    grep -Eq ' __[a-z0-9_]+_chk(@|$)' <<<"$symbols" || lacks+=("_FORTIFY_SOURCE")
  fi
  if [ ${#lacks[@]} -gt 0 ]; then
    echo "$file: lacks ${lacks[*]}"
    failed=1
  else
    echo "$file: hardened"
  fi
}
while [ $# -gt 0 ]; do
  if [ "$1" = --program ]; then
    check program "$2"
    shift 2
  else
    check library "$1"
    shift
  fi
done
exit $failed
