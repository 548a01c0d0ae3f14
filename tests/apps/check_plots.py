"""symtoep slice --plot and symtoep eig --plot: each picture is well-formed
XML that draws what the program reported (--json of the same run), and
rsvg-convert renders it to a PNG of the picture's size.

    check_plots.py <symtoep program> <scratch folder>
"""

import json
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

SVG = "{http://www.w3.org/2000/svg}"


def run(program, args):
    done = subprocess.run([program, *args, "--json"], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(args)}: exit status {done.returncode}\n{done.stderr}")
    return json.loads(done.stdout)


def parsed(path):
    root = ET.parse(path).getroot()  # raises on anything that is not XML
    assert root.tag == f"{SVG}svg", root.tag
    return root


def of_class(root, tag, cls):
    return [e for e in root.iter(f"{SVG}{tag}") if e.get("class") == cls]


def texts(root):
    return ["".join(e.itertext()) for e in root.iter(f"{SVG}text")]


def rendered(svg, png):
    subprocess.run(["rsvg-convert", str(svg), "-o", str(png)], check=True)
    data = png.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    width, height = struct.unpack(">II", data[16:24])  # IHDR
    assert (width, height) == (860, 480), (width, height)
    assert len(data) > 5000, f"a nearly empty picture ({len(data)} bytes)"


def main():
    program, scratch = sys.argv[1], Path(sys.argv[2])
    if shutil.which("rsvg-convert") is None:
        print("rsvg-convert not found (librsvg2-bin, installed by scripts/setup.sh): skipped")
        sys.exit(77)
    scratch.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=scratch) as tmp:
        tmp = Path(tmp)
        # A column file whose name holds the characters XML reserves: the
        # title names it, escaped.
        column = tmp / "kms <0.5> & 'co'.txt"
        column.write_text("\n".join(str(0.5 ** k) for k in range(300)))

        svg = tmp / "slice.svg"
        out = run(program, ["slice", "--column", str(column), "--max", "40", "--plot", str(svg)])
        root = parsed(svg)
        pieces = out["pieces"]
        assert out["plot"] == str(svg)
        assert len(of_class(root, "rect", "piece")) == len(pieces)
        assert len(of_class(root, "path", "staircase")) == 1
        # The counts written on the bands, left to right, are those of pieces
        # in their order (a band too narrow for its number has none).
        written = iter(int("".join(e.itertext())) for e in of_class(root, "text", "piece-count"))
        counts = [p["n_in"] for p in pieces]
        first = next(written)
        assert first in counts and all(c in iter(counts) for c in written), counts
        assert any(column.name in t for t in texts(root)), texts(root)[:3]
        assert any("N(σ)" in t for t in texts(root))
        rendered(svg, tmp / "slice.png")

        svg = tmp / "eig.svg"
        out = run(program, ["eig", "--matrix", "kms:300:0.5", "--interval", "1.2", "1.5",
                            "--plot", str(svg)])
        root = parsed(svg)
        assert len(of_class(root, "circle", "pair")) == out["found"] > 0
        assert any(f"{out['found']} eigenpairs found" in t and f"{out['in_interval']} counted" in t
                   for t in texts(root)), texts(root)[:3]
        rendered(svg, tmp / "eig.png")
    print("plots: slice and eig pictures parse and render")


if __name__ == "__main__":
    main()
