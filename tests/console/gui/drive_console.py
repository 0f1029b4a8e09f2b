"""Drives the console over the accessibility bus; see run_console_gui.sh."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.environ["OSPREON_GUI_TOOLS"])
import atspi  # noqa: E402

BUILD = os.environ["OSPREON_BUILD"]
CONSOLE = os.path.join(BUILD, "bin", "ospreon")
CTL = os.path.join(BUILD, "bin", "wardenctl")
failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: got {got!r}, expected {expected!r}")
    print(f"{'ok  ' if got == expected else 'FAIL'} {what}: {got!r}")


def wait_for(predicate, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.2)
    return predicate()


def list_table(app):
    return atspi.find(app, role="table", name="Monitors") or atspi.find(app, role="table")


def headers(table):
    t = table.queryTable()
    return [t.getColumnHeader(c).name if t.getColumnHeader(c) else t.getColumnDescription(c)
            for c in range(t.nColumns)]


def console_with_monitors():
    proc = subprocess.Popen([CONSOLE])
    try:
        app = atspi.app("Ospreon")
        menubar = wait_for(lambda: atspi.find(app, role="menu bar"))
        menus = [menubar.getChildAtIndex(i).name for i in range(menubar.childCount)]
        check("menus", menus, ["File", "Control", "View", "Create", "Help"])
        control = atspi.find(menubar, role="popup menu", name="Control")
        items = [control.getChildAtIndex(i).name for i in range(control.childCount)
                 if control.getChildAtIndex(i).getRoleName() == "menu item"]
        # "&S&top Monitor" carries two mnemonic marks; Qt names an item after removing
        # the first only.
        check("Control menu", items, ["Start Monitor", "S&top Monitor", "Test Monitor"])

        table = wait_for(lambda: list_table(app))
        check("list headers", headers(table),
              ["MonitorName", "MonitoringPoint", "Status", "Error", "Interval", "Action",
               "LastCheck", "Failures", "Reason"])
        rows = atspi.table_rows(table)
        check("rows", [r[:4] for r in rows],
              [["Ramwarden of memory", rows[0][1], "Enable", "Error"],
               ["Pagewarden of site", "http://127.0.0.1:9/", "Disable", ""]])

        # The daemon would write the result; Refresh shows it at once.
        subprocess.run([CTL, "set", "Ramwarden of memory", "Monitor_Result", "Ok"], check=True,
                       stdout=subprocess.DEVNULL)
        atspi.activate(atspi.find(app, role="push button", name="Refresh"))
        rows = wait_for(lambda: [r for r in atspi.table_rows(list_table(app)) if r[3] == ""
                                 and r[0] == "Ramwarden of memory"] and atspi.table_rows(list_table(app)))
        check("after Refresh", rows[0][2:6], ["Enable", "", rows[0][4], "|"])

        # A monitor added and started by another process appears without a restart,
        # and once the daemon has checked it, its reason can be read in its row.
        down = "Pagewarden of down"
        for args in (["add", "Pagewarden", "down"],
                     ["set", down, "Monitor_Parameter", "http://127.0.0.1:9/"],
                     ["set", down, "Monitor_InterVal (s)", "1"], ["start", down]):
            subprocess.run([CTL] + args, check=True, stdout=subprocess.DEVNULL)
        appeared = wait_for(lambda: [r for r in atspi.table_rows(list_table(app)) if r[0] == down])
        check("added elsewhere, shown", [r[:3] for r in appeared or []], [[down, "http://127.0.0.1:9/", "Enable"]])
        subprocess.run([os.path.join(BUILD, "bin", "wardenhost")], check=True)
        failing = wait_for(lambda: [r for r in atspi.table_rows(list_table(app))
                                    if r[0] == down and "fetch failed" in r[8]], seconds=30)
        check("a failing row's reason", bool(failing), True)

        # File > Exit ends the program cleanly.
        atspi.activate(atspi.find(app, role="menu item", name="Exit"))
        try:
            check("exit status", proc.wait(timeout=20), 0)
        except subprocess.TimeoutExpired:
            check("exit status", "still running 20 s after Exit", 0)
    finally:
        proc.terminate()
        proc.wait(timeout=10)


def console_without_service():
    env = dict(os.environ, OSPREON_HOME=os.environ["OSPREON_EMPTY_HOME"])
    proc = subprocess.Popen([CONSOLE], env=env)
    try:
        app = atspi.app("Ospreon")
        boxes = wait_for(lambda: atspi.messages(app))
        # The program's message, then the cause and the remedy below it.
        check("message box", [(caption, text.split(" 0x")[0]) for caption, text in boxes],
              [("Ospreon", "Some components are not registered in the windows registry!")])
        check("its cause and remedy", all("class not registered" in text and "wardenctl setup" in text
                                          for _, text in boxes), True)
        ok = atspi.find(app, role="push button", name="OK")
        atspi.activate(ok)
        table = wait_for(lambda: list_table(app))
        check("rows without the service", atspi.table_rows(table), [])
    finally:
        proc.terminate()
        proc.wait(timeout=10)


console_with_monitors()
console_without_service()
if failures:
    print("\n".join(failures), file=sys.stderr)
    sys.exit(1)
