# shellcheck shell=bash
# The movies the scripts that drive the real program write (as swf_files.h for the suites); sourced.

# plain_swf OUT [BODY_FILE]: "FWS", version 10, the length, then the body: BODY_FILE's bytes, or
# "bodybody" where none is given.
plain_swf() {
  /usr/bin/python3 - "$1" "${2:-}" <<'PY'
import struct, sys
body = open(sys.argv[2], 'rb').read() if sys.argv[2] else b'bodybody'
open(sys.argv[1], 'wb').write(b'FWS\x0a' + struct.pack('<I', len(body) + 8) + body)
PY
}
