#!/usr/bin/env python3
"""Counts one tree's test cases for test.sh.

usage: count_results.py CTEST_JUNIT_XML RESULTS_FOLDER

A GoogleTest program counts its cases from the XML it wrote into
RESULTS_FOLDER (<test name>.xml); any other CTest test counts as one case.
A program that failed although its cases passed (a crash on exit, a
sanitizer report, a timeout before the XML was written) adds one failure.
Prints the failed cases, one a line, then "PASSED FAILED SKIPPED".
"""
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def gtest_cases(path):
    passed, failed, skipped = 0, [], 0
    for case in ET.parse(path).getroot().iter("testcase"):
        name = f"{case.get('classname')}.{case.get('name')}"
        if case.find("failure") is not None:
            failed.append(name)
        elif case.get("status") == "notrun" or case.get("result") in ("skipped", "suppressed"):
            skipped += 1
        else:
            passed += 1
    return passed, failed, skipped


def main():
    junit, results = Path(sys.argv[1]), Path(sys.argv[2])
    passed, failed, skipped = 0, [], 0
    for test in ET.parse(junit).getroot().iter("testcase"):
        name = test.get("name")
        status = test.get("status")
        if status == "disabled":
            skipped += 1
            continue
        ok = status == "run"
        xml = results / f"{name}.xml"
        if xml.is_file():
            try:
                p, f, s = gtest_cases(xml)
            except ET.ParseError:
                p, f, s = 0, [f"{name}: unreadable results file"], 0
            passed += p
            skipped += s
            failed += [f"{name}: {case}" for case in f]
            if not ok and not f:
                failed.append(f"{name}: the program failed ({status})")
        elif ok:
            passed += 1
        else:
            failed.append(f"{name} ({status})")
    for name in failed:
        print(f"  failed: {name}")
    print(passed, len(failed), skipped)


if __name__ == "__main__":
    main()
