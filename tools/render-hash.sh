#!/usr/bin/env bash
# Prints one hash per rendered take and a total: the built-in demo, a dense
# 16-part song, a song of program changes and controllers over the factory
# bank, and every factory program and synthesis-type template as kivo-audition
# plays it. Run it before and after a change that must not move the sound and
# compare the totals (the same build type both times).
#   tools/render-hash.sh [build-dir] [scratch-dir]   (default build/release, build-dir/render-hash)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "${1:-build/release}" && pwd)
scratch=${2:-$build/render-hash}
rm -rf "$scratch"
mkdir -p "$scratch/audition"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_DATA_HOME="$scratch/user"

python3 tools/dense_song.py "$scratch/dense.mid" 6
python3 - "$scratch/changes.mid" <<'EOF'
# Program changes, modulation wheel, pitch bend, pressure and held notes on
# every channel, each channel on its own program of the bank.
import struct, sys
events = []
for ch in range(16):
    for bar in range(4):
        t = bar * 384 + ch * 3
        events.append((t, bytes([0xC0 | ch, (ch * 8 + bar * 37) % 128])))
        events.append((t + 1, bytes([0xB0 | ch, 1, (bar * 40) % 128])))
        for k, key in enumerate((48 + ch % 12, 55 + ch % 12, 64 + ch % 7)):
            events.append((t + 2 + k, bytes([0x90 | ch, key, 60 + 20 * k])))
            events.append((t + 300 + k, bytes([0x80 | ch, key, 0])))
        events.append((t + 96, bytes([0xE0 | ch, 0, (64 + bar * 20) % 128])))
        events.append((t + 150, bytes([0xD0 | ch, 90])))
        events.append((t + 200, bytes([0xB0 | ch, 64, 127])))
        events.append((t + 340, bytes([0xB0 | ch, 64, 0])))
events.sort(key=lambda e: e[0])
def vl(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.append(0x80 | (v & 0x7F)); v >>= 7
    return bytes(reversed(out))
track, now = bytearray(), 0
for t, data in events:
    track += vl(t - now) + data
    now = t
track += vl(0) + bytes([0xFF, 0x2F, 0])
with open(sys.argv[1], "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96))
    f.write(b"MTrk" + struct.pack(">I", len(track)) + track)
EOF

(cd "$scratch" && "$build/kivo-render" --threads 2 > /dev/null)
"$build/kivo-render" --threads 2 --tail 1 "$scratch/dense.mid" "$scratch/dense.wav" > /dev/null
"$build/kivo-render" --threads 2 --tail 2 --block 96 --bank "$build/data/Bank/KivoFactory.kdb" \
  "$scratch/changes.mid" "$scratch/changes.wav" > /dev/null
"$build/kivo-audition" "$build/data" --wav "$scratch/audition" all templates > "$scratch/audition.txt"

# Each take's hash covers its samples only (the data chunk): the wave writer
# stamps the time into the file's peak chunk.
cd "$scratch"
python3 - kivo-demo.wav dense.wav changes.wav audition.txt audition/*.wav > hashes.txt <<'EOF'
import hashlib, struct, sys
for name in sys.argv[1:]:
    data = open(name, "rb").read()
    if name.endswith(".wav"):
        pos, body = 12, None
        while pos + 8 <= len(data):
            kind, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
            if kind == b"data":
                body = data[pos + 8:pos + 8 + size]
                break
            pos += 8 + size + (size & 1)
        if body is None:
            sys.exit(name + ": no data chunk")
        data = body
    print(hashlib.sha256(data).hexdigest(), name)
EOF
sed -n '1,4p' hashes.txt
echo "audition takes: $(ls audition/*.wav | wc -l)"
echo "total: $(sha256sum < hashes.txt | cut -c1-64)"
