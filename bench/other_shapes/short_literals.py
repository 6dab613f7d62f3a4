#!/usr/bin/env python3
"""A capabilities file whose patterns hold no literal run of four bytes or
more ("*ab*x9*", "*Q.*"): one to three runs of one to three bytes each,
all under DefaultProperties. No pattern has an anchor, so every pattern is
tested for every user agent: the engine's worst shape of file.

    python3 bench/other_shapes/short_literals.py SECTIONS [SEED] > caps.ini
    build/release/bench/engine_bench --caps caps.ini --agents AGENTS...
"""
import random
import sys


def main():
    sections = int(sys.argv[1])
    random.seed(int(sys.argv[2]) if len(sys.argv) > 2 else 3)
    out = ["[Version]", "Version=1", "", "[DefaultProperties]", "Browser=Default", ""]
    letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/;. ()"
    seen = set()
    while len(seen) < sections:
        runs = ["".join(random.choice(letters) for _ in range(random.randint(1, 3)))
                for _ in range(random.randint(1, 3))]
        pattern = "*" + "*".join(runs) + "*"
        if pattern in seen:
            continue
        seen.add(pattern)
        out += [f"[{pattern}]", "Parent=DefaultProperties", f"Browser=b{len(seen)}", ""]
    out += ["[*]", "Browser=fallback", ""]
    sys.stdout.write("\n".join(out))


if __name__ == "__main__":
    main()
