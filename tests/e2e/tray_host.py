#!/usr/bin/python3
"""The fake tray host of tests/tray/desktop_e2e.py, driven over standard input for the
journeys: one command a line, one JSON answer a line.
  menu          waits for the item and its menu, answers {"entries": [[id, label, type], ...]}
  click LABEL   clicks the menu entry with that label
"""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tray"))
import desktop_e2e  # noqa: E402


def answer(value):
    print(json.dumps(value), flush=True)


def main():
    watcher = desktop_e2e.Watcher()
    answer({"ready": True})
    for line in sys.stdin:
        command, _, rest = line.strip().partition(" ")
        try:
            if command == "menu":
                ok = desktop_e2e.wait_for(lambda: watcher.items, 15)
                entries = ok and desktop_e2e.wait_for(lambda: desktop_e2e.built_menu(watcher), 15)
                if not entries:
                    answer({"error": "no tray item with its menu"})
                else:
                    answer({"entries": [list(e) for e in entries]})
            elif command == "click":
                ids = [e[0] for e in watcher.layout() if e[1] == rest]
                if not ids:
                    answer({"error": f"no menu entry {rest!r}"})
                else:
                    watcher.sni("ContextMenu", 10, 10)
                    watcher.click(ids[0])
                    answer({"clicked": rest})
            else:
                answer({"error": f"unknown command {command!r}"})
        except Exception as error:  # the journey reports it
            answer({"error": str(error)})


if __name__ == "__main__":
    main()
