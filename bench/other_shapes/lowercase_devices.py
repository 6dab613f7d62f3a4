#!/usr/bin/env python3
"""A capabilities file shaped unlike the benchmark's generator: lower-case
tokens ("applewebkit", "khtml"), and device codes of three to seven letters
and digits as each pattern's rarest run, under a few hundred browser
version groups. No real user agent matches its patterns (matching keeps
letter case), so every lookup walks the whole catalogue.

    python3 bench/other_shapes/lowercase_devices.py SECTIONS [SEED] > caps.ini
    build/release/bench/engine_bench --caps caps.ini --agents AGENTS...
"""
import random
import sys


def main():
    sections = int(sys.argv[1])
    random.seed(int(sys.argv[2]) if len(sys.argv) > 2 else 7)
    out = ["[Capabilities_Version]", "Version=1", "",
           "[DefaultProperties]", "Browser=DefaultProperties", "Version=0.0",
           "Platform=unknown", "isMobileDevice=false", "Crawler=false", ""]
    browsers = ["Chrome", "Firefox", "Edge", "Opera", "Safari", "SamsungBrowser", "YaBrowser", "Vivaldi"]
    platforms = ["Windows NT 10.0*Win64? x64", "Windows NT 6.1*WOW64", "Windows NT 6.3",
                 "Macintosh*Intel Mac OS X 10?15*", "X11*Linux x86_64", "Linux*Android 1?*",
                 "iPhone*CPU iPhone OS 1?_?*like Mac OS X", "iPad*CPU OS 1?_?*", "X11*CrOS x86_64*"]
    groups = []
    for browser in browsers:
        for version in range(40, 130):
            group = f"{browser} {version}.0"
            groups.append((browser, version, group))
            out += [f"[{group}]", "Parent=DefaultProperties", f"Browser={browser}",
                    f"Version={version}.0", f"MajorVer={version}", "Frames=true", "Tables=true",
                    "Cookies=true", "JavaScript=true", ""]
    for _ in range(sections):
        browser, version, group = random.choice(groups)
        platform = random.choice(platforms)
        device = "".join(random.choice("ABCDEFGHJKLMNPRSTUVWXYZ0123456789") for _ in range(random.randint(3, 7)))
        if browser == "Firefox":
            pattern = f"Mozilla/5.0 ({platform}*rv:{version}.0) gecko/20100101 firefox/{version}.0*"
        elif browser == "Safari":
            pattern = f"Mozilla/5.0 ({platform}) applewebkit* (*khtml*like*gecko*) version/{version % 18}.?*safari*"
        else:
            pattern = (f"Mozilla/5.0 ({platform}*{device}*) applewebkit* (*khtml*like*gecko*) "
                       f"chrome/{version}.0*safari*{browser.lower()}*")
        out += [f"[{pattern}]", f"Parent={group}", f"Platform={platform.split('*')[0]}",
                f"Device_Name={device}", ""]
    out += ["[*]", "Browser=Default Browser", ""]
    sys.stdout.write("\n".join(out))


if __name__ == "__main__":
    main()
