#!/usr/bin/env python3
"""Embeds the built interface layer in the executable.

embed_assets.py DIST_DIR OUT_CPP
Each file under DIST_DIR is compressed with Brotli (the `brotli` command) and written into OUT_CPP
as a byte array, with a table mapping its URL path ("/index.html", "/assets/...") to the bytes.
"""
import os
import subprocess
import sys


def main():
    dist, out = sys.argv[1], sys.argv[2]
    files = []
    for root, _dirs, names in os.walk(dist):
        for name in names:
            full = os.path.join(root, name)
            files.append(("/" + os.path.relpath(full, dist).replace(os.sep, "/"), full))
    files.sort()
    if not any(path == "/index.html" for path, _ in files):
        sys.exit("embed_assets: %s has no index.html" % dist)

    lines = ['#include "core/platform/embedded_assets.h"', "", "namespace velmora::platform {", "namespace {"]
    entries = []
    for i, (path, full) in enumerate(files):
        raw = open(full, "rb").read()
        packed = subprocess.run(["brotli", "-c", "-q", "11", full], check=True, capture_output=True).stdout
        body = ",".join(str(b) for b in packed)
        lines.append("const unsigned char asset_%d[] = {%s};" % (i, body))
        entries.append('  {"%s", asset_%d, sizeof(asset_%d), %d},' % (path, i, i, len(raw)))
    lines.append("const EmbeddedAsset table[] = {")
    lines.extend(entries)
    lines.append("};")
    lines.append("}  // namespace")
    lines.append("")
    lines.append("std::span<const EmbeddedAsset> embedded_asset_table() { return table; }")
    lines.append("")
    lines.append("}  // namespace velmora::platform")
    text = "\n".join(lines) + "\n"
    if not os.path.exists(out) or open(out).read() != text:
        with open(out, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
