#!/usr/bin/env python3
"""A capabilities file in the style of a hand-written one: short patterns
of one to four common tokens with "?" in their versions
("*Android*Chrome/1?3*Mobile*"), sections of about 55 bytes, a chain of
30 parent sections and 60 properties at its root.

    python3 bench/other_shapes/hand_written.py SECTIONS [SEED] > caps.ini
    build/release/bench/engine_bench --caps caps.ini --agents AGENTS...
"""
import random
import sys


def main():
    sections = int(sys.argv[1])
    random.seed(int(sys.argv[2]) if len(sys.argv) > 2 else 11)
    out = ["[Version]", "Version=1", "", "[DefaultProperties]"]
    out += [f"Prop{i}=default{i}" for i in range(60)] + [""]
    parent = "DefaultProperties"
    for depth in range(30):
        name = f"Level {depth}"
        out += [f"[{name}]", f"Parent={parent}"]
        out += [f"Prop{(depth * 7 + i) % 60}=level{depth}_{i}" for i in range(5)] + [""]
        parent = name
    words = ["Chrome", "Firefox", "Safari", "Mobile", "Android", "iPhone", "Windows", "Linux", "Edg", "OPR",
             "Gecko", "KHTML", "Trident", "MSIE", "bot", "crawler", "spider", "Version", "Build", "wv"]
    seen = set()
    while len(seen) < sections:
        parts = []
        for _ in range(random.randint(1, 4)):
            word = random.choice(words)
            if random.random() < 0.5:
                word += "/" + "".join(random.choice("0123456789?") for _ in range(random.randint(1, 4)))
            parts.append(word)
        pattern = "*" + "*".join(parts) + random.choice(["*", "", "*"])
        if pattern in seen:
            continue
        seen.add(pattern)
        out += [f"[{pattern}]", f"Parent=Level {random.randint(0, 29)}",
                f"Prop{random.randint(0, 59)}=x{len(seen)}", ""]
    out += ["[*]", "Prop0=fallback", ""]
    sys.stdout.write("\n".join(out))


if __name__ == "__main__":
    main()
