#!/usr/bin/env python3
"""The layering check, run on small trees with one wrong arrow planted in each."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "scripts", "layering")

# A tree where every arrow points down: a media library and the conference library on the
# protocol library, which stands on the base.
CLEAN = {
    "framecore/wbase/CMakeLists.txt": "add_library(wbase STATIC Base.cpp)\n"
    "kes_headers(wbase PUBLIC ALL)\n",
    "framecore/wbase/Base.h": "#pragma once\n",
    "confproto/CMakeLists.txt": "add_library(confproto STATIC Codec.cpp)\n"
    "kes_headers(confproto PUBLIC ALL)\n"
    "target_link_libraries(confproto PUBLIC wbase)\n",
    "confproto/Codec.h": '#pragma once\n#include "wbase/Base.h"\n',
    "AVCore/media/CMakeLists.txt": "add_library(media STATIC Media.cpp)\nkes_headers(media)\n"
    "target_link_libraries(media PUBLIC confproto wbase)\n",
    "AVCore/media/Media.cpp": '#include "confproto/Codec.h"\n#include "Local.h"\n',
    "AVCore/media/Local.h": "#pragma once\n",
    "meetingcore/CMakeLists.txt": "add_library(meetingcore STATIC Conf.cpp)\n"
    "kes_headers(meetingcore PUBLIC ALL)\n"
    "target_link_libraries(meetingcore PUBLIC confproto media)\n",
    "meetingcore/Conf.h": '#pragma once\n#include "confproto/Codec.h"\n',
    # Tests may include anything.
    "tests/meetingcore/ConfTest.cpp": '#include "meetingcore/Conf.h"\n',
}

PLANTED = [
    # (what is planted, file and text added, the finding expected)
    ("media includes the conference library",
     {"AVCore/media/Media.cpp": '#include "meetingcore/Conf.h"\n'},
     'AVCore/media/Media.cpp: includes "meetingcore/Conf.h" (AVCore -> meetingcore)'),
    ("the base includes the protocol library through a library root",
     {"framecore/wbase/Base.cpp": '#include "../../confproto/Codec.h"\n'},
     'framecore/wbase/Base.cpp: includes "../../confproto/Codec.h" (framecore -> confproto)'),
    ("the protocol library links the conference library",
     {"confproto/CMakeLists.txt": "target_link_libraries(confproto PRIVATE meetingcore)\n"},
     "confproto/CMakeLists.txt: confproto links meetingcore (confproto -> meetingcore)"),
    ("the conference library includes the application",
     {"app/CMakeLists.txt": "add_library(app STATIC Main.cpp)\nkes_headers(app PUBLIC ALL)\n",
      "app/Window.h": "#pragma once\n",
      "meetingcore/Conf.cpp": '#include "app/Window.h"\n'},
     'meetingcore/Conf.cpp: includes "app/Window.h" (meetingcore -> app)'),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "a", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, "--check", "--root", root],
                              capture_output=True, text=True, check=False)
        findings = [line.removeprefix("layering: ") for line in done.stderr.splitlines()]
        return done.returncode, findings


class PlantedArrows(unittest.TestCase):
    def test_clean_tree_passes(self):
        self.assertEqual(run(CLEAN), (0, []))

    def test_each_planted_arrow_fails_with_its_finding(self):
        for what, added, expected in PLANTED:
            with self.subTest(what):
                files = dict(CLEAN)
                for name, text in added.items():
                    files[name] = files.get(name, "") + text
                self.assertEqual(run(files), (1, [expected]))


if __name__ == "__main__":
    unittest.main()
