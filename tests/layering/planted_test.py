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
    # The application's meeting window includes its panels; a panel reaches the window through
    # its host interface.
    "app/meeting/CMakeLists.txt": "add_library(meeting STATIC window/TQWndMainFrameCtrl.cpp)\n"
    "kes_headers(meeting PUBLIC ALL)\n"
    "target_link_libraries(meeting PUBLIC bridge meetingcore)\n",
    "app/meeting/MeetingPanelHost.h": "#pragma once\n",
    "app/meeting/window/TQWndMainFrameCtrl.h": '#pragma once\n#include "meeting/MeetingPanelHost.h"\n',
    "app/meeting/window/TQWndMainFrameCtrl.cpp": '#include "meeting/window/TQWndMainFrameCtrl.h"\n'
    '#include "meeting/chat/TQViewChatCtrl.h"\n#include "bridge/UserMgrAdaptor.h"\n',
    "app/meeting/chat/TQViewChatCtrl.h": '#pragma once\n#include "meeting/MeetingPanelHost.h"\n'
    '#include "bridge/objects/RoomUserInfoObj.h"\n',
    "app/meeting/chat/TQViewChatCtrl.cpp": '#include "meeting/chat/TQViewChatCtrl.h"\n',
    # The bridge's adaptors pass its value objects, converted by its converters.
    "app/bridge/CMakeLists.txt": "add_library(bridge STATIC UserMgrAdaptor.cpp)\n"
    "kes_headers(bridge PUBLIC ALL)\n"
    "target_link_libraries(bridge PUBLIC meetingcore)\n",
    "app/bridge/UserMgrAdaptor.h": '#pragma once\n#include "bridge/objects/RoomUserInfoObj.h"\n',
    "app/bridge/UserMgrAdaptor.cpp": '#include "bridge/UserMgrAdaptor.h"\n'
    '#include "bridge/converters/UserConverters.h"\n',
    "app/bridge/objects/RoomUserInfoObj.h": '#pragma once\n#include "meetingcore/Conf.h"\n',
    "app/bridge/converters/UserConverters.h": '#pragma once\n'
    '#include "bridge/objects/RoomUserInfoObj.h"\n',
    # The whiteboard's views draw its shapes; the UI kit's windows hold its buttons.
    "app/whiteboard/CMakeLists.txt": "add_library(whiteboard STATIC views/WBPageItemView.cpp)\n"
    "kes_headers(whiteboard PUBLIC ALL)\n"
    "target_link_libraries(whiteboard PUBLIC bridge uikit)\n",
    "app/whiteboard/shapes/WBShapes.h": "#pragma once\n",
    "app/whiteboard/views/WBPageItemView.h": '#pragma once\n#include "whiteboard/shapes/WBShapes.h"\n'
    '#include "uikit/buttons/TQImageButton.h"\n#include "meeting/MeetingPanelHost.h"\n',
    "app/uikit/CMakeLists.txt": "add_library(uikit STATIC windows/TQWindowTitle.cpp)\n"
    "kes_headers(uikit PUBLIC ALL)\n",
    "app/uikit/KitPainting.h": "#pragma once\n",
    "app/uikit/buttons/TQImageButton.h": '#pragma once\n#include "uikit/KitPainting.h"\n',
    "app/uikit/windows/TQWindowTitle.h": '#pragma once\n#include "uikit/buttons/TQImageButton.h"\n',
    # Tests of the application may reach into the window.
    "tests/meeting/ChatTest.cpp": '#include "meeting/window/TQWndMainFrameCtrl.h"\n',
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
    ("a meeting panel includes the meeting window",
     {"app/meeting/chat/TQViewChatCtrl.cpp": '#include "meeting/window/TQWndMainFrameCtrl.h"\n'},
     'app/meeting/chat/TQViewChatCtrl.cpp: includes "meeting/window/TQWndMainFrameCtrl.h"'
     " (meeting panel -> meeting window)"),
    ("a panel's header reaches the window by a relative path",
     {"app/meeting/chat/TQViewChatCtrl.h": '#include "../window/TQWndMainFrameCtrl.h"\n'},
     'app/meeting/chat/TQViewChatCtrl.h: includes "../window/TQWndMainFrameCtrl.h"'
     " (meeting panel -> meeting window)"),
    ("a header of the meeting library's top folder includes the window",
     {"app/meeting/MeetingPanelHost.h": '#include "meeting/window/TQWndMainFrameCtrl.h"\n'},
     'app/meeting/MeetingPanelHost.h: includes "meeting/window/TQWndMainFrameCtrl.h"'
     " (meeting panel -> meeting window)"),
    ("a value object includes an adaptor of the bridge",
     {"app/bridge/objects/RoomUserInfoObj.h": '#include "bridge/UserMgrAdaptor.h"\n'},
     'app/bridge/objects/RoomUserInfoObj.h: includes "bridge/UserMgrAdaptor.h"'
     " (bridge value -> bridge adaptor)"),
    ("a converter includes an adaptor of the bridge",
     {"app/bridge/converters/UserConverters.h": '#include "bridge/UserMgrAdaptor.h"\n'},
     'app/bridge/converters/UserConverters.h: includes "bridge/UserMgrAdaptor.h"'
     " (bridge value -> bridge adaptor)"),
    ("a shape includes a view of the whiteboard",
     {"app/whiteboard/shapes/WBShapes.h": '#include "whiteboard/views/WBPageItemView.h"\n'},
     'app/whiteboard/shapes/WBShapes.h: includes "whiteboard/views/WBPageItemView.h"'
     " (whiteboard shape -> whiteboard widget)"),
    ("a button of the UI kit includes a window of the kit",
     {"app/uikit/buttons/TQImageButton.h": '#include "uikit/windows/TQWindowTitle.h"\n'},
     'app/uikit/buttons/TQImageButton.h: includes "uikit/windows/TQWindowTitle.h"'
     " (uikit control -> uikit window)"),
    ("a whiteboard view includes the meeting window",
     {"app/whiteboard/views/WBPageItemView.cpp": '#include "meeting/window/TQWndMainFrameCtrl.h"\n'},
     'app/whiteboard/views/WBPageItemView.cpp: includes "meeting/window/TQWndMainFrameCtrl.h"'
     " (whiteboard -> meeting window)"),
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
