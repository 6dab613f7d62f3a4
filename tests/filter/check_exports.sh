#!/usr/bin/env bash
# The module's dynamic symbol table defines exactly the three ISAPI exports
# and the entry point; everything else stays inside.
set -euo pipefail
module=$1
exported=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
expected="DllMain GetFilterVersion HttpFilterProc TerminateFilter "
if [[ "$exported" != "$expected" ]]; then
  echo "exported: $exported"
  echo "expected: $expected"
  exit 1
fi
echo "exports: $exported"
