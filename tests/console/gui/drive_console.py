"""Drives the console over the accessibility bus; see run_console_gui.sh."""
import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.environ["OSPREON_GUI_TOOLS"])
import atspi  # noqa: E402
import pyatspi  # noqa: E402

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


def console_app(seconds=60):
    """The console on the accessibility bus; a loaded machine may take a while to start it."""
    end = time.time() + seconds
    while True:
        try:
            return atspi.app("Ospreon")
        except RuntimeError:
            if time.time() > end:
                raise


def list_table(app):
    return atspi.find(app, role="table", name="Monitors") or atspi.find(app, role="table")


def headers(table):
    t = table.queryTable()
    return [t.getColumnHeader(c).name if t.getColumnHeader(c) else t.getColumnDescription(c)
            for c in range(t.nColumns)]


def press(keysym):
    """One key as the keyboard gives it (X keysym), to the window that has the focus."""
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    time.sleep(0.5)


KEY_DELETE, KEY_F5, KEY_DOWN, KEY_RETURN = 0xFFFF, 0xFFC2, 0xFF54, 0xFF0D


def click(node):
    """A click in the middle of `node`; the pointer stays there, so the keys go to its window."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 2, "b1c")
    time.sleep(0.5)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def keyboard_and_context_menu(app):
    """Delete asks about the selected row, naming it; F5 refreshes; a right click and Shift+F10
    open the row's context menu."""
    click(list_table(app).queryTable().getAccessibleAt(1, 0))
    press(KEY_DELETE)
    boxes = wait_for(lambda: atspi.messages(app))
    check("Delete asks, naming the row",
          [text.startswith("Proceed to delete all selected monitors?") and text.rstrip().endswith(
              "Pagewarden of site") for _, text in boxes], [True])
    cancel = atspi.find(app, role="push button", name="Cancel")
    if cancel:
        atspi.activate(cancel)
    wait_for(lambda: not atspi.messages(app))
    check("the row stays", [r[0] for r in atspi.table_rows(list_table(app))],
          ["Ramwarden of memory", "Pagewarden of site"])

    # The daemon would write the result; F5 shows it.
    subprocess.run([CTL, "set", "Ramwarden of memory", "Monitor_Result", "Ok"], check=True,
                   stdout=subprocess.DEVNULL)
    press(KEY_F5)
    row = wait_for(lambda: [r for r in atspi.table_rows(list_table(app))[:1] if r[3] == ""])
    check("F5 refreshed", [r[:4] for r in row], [["Ramwarden of memory", "", "Enable", ""]])
    # The started row's indicator moved, which screen readers are not told: its cell is blank.
    check("the indicator unspoken", atspi.table_rows(list_table(app))[0][5], " ")
    subprocess.run([CTL, "set", "Ramwarden of memory", "Monitor_Result", "Timeout"], check=True,
                   stdout=subprocess.DEVNULL)

    # A popup menu is no child of the application in the accessible tree: the menu
    # shows itself by what its items do. Down, Return: its first item, Start Monitor.
    def site_status():
        return [r[2] for r in atspi.table_rows(list_table(app)) if r[0] == "Pagewarden of site"]

    cell = list_table(app).queryTable().getAccessibleAt(1, 0)
    box = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(box.x + box.width // 2, box.y + box.height // 2, "b3c")
    time.sleep(0.5)
    press(KEY_DOWN)
    press(KEY_RETURN)
    check("the context menu on a row (right click), Start Monitor",
          wait_for(lambda: site_status() == ["Enable"] and site_status()), ["Enable"])
    # Shift+F10, the keyboard's context menu key; its second item, Stop Monitor.
    # (key codes of the X server's standard map: Shift_L 50, F10 76)
    pyatspi.Registry.generateKeyboardEvent(50, None, pyatspi.KEY_PRESS)
    pyatspi.Registry.generateKeyboardEvent(76, None, pyatspi.KEY_PRESSRELEASE)
    pyatspi.Registry.generateKeyboardEvent(50, None, pyatspi.KEY_RELEASE)
    time.sleep(0.5)
    press(KEY_DOWN)
    press(KEY_DOWN)
    press(KEY_RETURN)
    check("the context menu on a row (keyboard), Stop Monitor",
          wait_for(lambda: site_status() == ["Disable"] and site_status()), ["Disable"])


def list_view_marks(app):
    """In List view the failing row still says so."""
    atspi.activate(atspi.find(app, role="menu item", name="List"))
    rows = wait_for(lambda: [n for n in atspi.walk(app) if n.getRoleName() == "list item"
                             and showing(n)])
    marks = {n.name: n.description for n in rows}
    check("List view marks the failing row", marks,
          {"Ramwarden of memory": "Error: the last check failed", "Pagewarden of site": ""})
    atspi.activate(atspi.find(app, role="menu item", name="Details"))
    wait_for(lambda: showing(list_table(app)))


def console_with_monitors():
    proc = subprocess.Popen([CONSOLE])
    try:
        app = console_app()
        menubar = wait_for(lambda: atspi.find(app, role="menu bar"))
        menus = [menubar.getChildAtIndex(i).name for i in range(menubar.childCount)]
        check("menus", menus, ["File", "Control", "View", "Create", "Help"])
        control = atspi.find(menubar, role="popup menu", name="Control")
        items = [control.getChildAtIndex(i).name for i in range(control.childCount)
                 if control.getChildAtIndex(i).getRoleName() == "menu item"]
        # "&S&top Monitor" carries two mnemonic marks: both go from its name.
        check("Control menu", items, ["Start Monitor", "Stop Monitor", "Test Monitor"])
        check("names with a mnemonic mark",
              [n.name for n in atspi.walk(app) if "&" in (n.name or "")], [])

        table = wait_for(lambda: list_table(app))
        check("list headers", headers(table),
              ["MonitorName", "MonitoringPoint", "Status", "Error", "Interval", "Action",
               "LastCheck", "Failures", "Reason"])
        rows = atspi.table_rows(table)
        check("rows", [r[:4] for r in rows],
              [["Ramwarden of memory", rows[0][1], "Enable", "Error"],
               ["Pagewarden of site", "http://127.0.0.1:9/", "Disable", ""]])

        list_view_marks(app)
        keyboard_and_context_menu(app)

        # The daemon would write the result; Refresh shows it at once.
        subprocess.run([CTL, "set", "Ramwarden of memory", "Monitor_Result", "Ok"], check=True,
                       stdout=subprocess.DEVNULL)
        atspi.activate(atspi.find(app, role="push button", name="Refresh"))
        rows = wait_for(lambda: [r for r in atspi.table_rows(list_table(app)) if r[3] == ""
                                 and r[0] == "Ramwarden of memory"] and atspi.table_rows(list_table(app)))
        check("after Refresh", rows[0][2:6], ["Enable", "", rows[0][4], " "])

        # A monitor added and started by another process appears without a restart,
        # and once the daemon has checked it, its reason can be read in its row.
        down = "Pagewarden of down"
        for args in (["add", "Pagewarden", "down"],
                     ["set", down, "Monitor_Parameter", "http://127.0.0.1:9/"],
                     ["set", down, "Monitor_InterVal (s)", "1"], ["start", down]):
            subprocess.run([CTL] + args, check=True, stdout=subprocess.DEVNULL)
        appeared = wait_for(lambda: [r for r in atspi.table_rows(list_table(app))
                                     if r[0] == down and r[2] == "Enable"])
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


def click_cell(table, row, column, double=False):
    """Clicks a cell of the list with the pointer, as a user selects a row."""
    cell = table.queryTable().getAccessibleAt(row, column)
    x, y, w, h = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, "b1d" if double else "b1c")
    time.sleep(0.5)


def value_of(record, key, env=None):
    return subprocess.run([CTL, "get", record, key], check=True, capture_output=True,
                          text=True, env=env).stdout.strip()


def settings_pages():
    """Changes how a monitor raises the alarm and how often it is checked, in the
    settings window's Notification and Advanced pages."""
    site = "Pagewarden of site"
    proc = subprocess.Popen([CONSOLE])
    try:
        app = console_app()
        table = wait_for(lambda: list_table(app))
        row = [r[0] for r in atspi.table_rows(table)].index(site)
        # A double click on a row shows the settings window with that monitor.
        click_cell(table, row, 0, double=True)
        notification = wait_for(lambda: atspi.find(app, role="page tab", name="Notification"))
        check("settings window's tabs", [t.name for t in atspi.walk(app)
                                         if t.getRoleName() == "page tab"],
              ["Pagewarden", "Notification", "Advanced"])

        # The web page: a new URL and flag string, applied, are stored.
        page = atspi.find(app, role="filler", name="Pagewarden")
        url = atspi.find(page, role="text", name="Full URL of the target web page to be monitored")
        url.queryEditableText().setTextContents("http://127.0.0.1:9/shop")
        atspi.activate(atspi.find(page, role="radio button", name="By Flag String"))
        atspi.find(page, role="text", name="Flag string").queryEditableText().setTextContents("Welcome")
        atspi.activate(atspi.find(page, role="push button", name="Apply"))
        check("stored URL", value_of(site, "Monitor_Parameter"), "http://127.0.0.1:9/shop")
        check("stored flag", value_of(site, "MonitorExt_SuccessFlag"), "STR:Welcome")
        # Restore after an edit shows the stored value again.
        url.queryEditableText().setTextContents("http://elsewhere.test/")
        atspi.activate(atspi.find(page, role="push button", name="Restore"))
        page = wait_for(lambda: atspi.find(app, role="filler", name="Pagewarden"))
        url = atspi.find(page, role="text", name="Full URL of the target web page to be monitored")
        check("restored URL", url.queryText().getText(0, -1), "http://127.0.0.1:9/shop")

        atspi.activate(notification)
        # A tab's page is the pane named as the tab.
        page = atspi.find(app, role="filler", name="Notification")
        atspi.activate(atspi.find(page, role="radio button", name="By Pager Or Phone"))
        number = atspi.find(page, role="text", name="Call Number 1")
        number.queryEditableText().setTextContents("555-0101")
        atspi.activate(atspi.find(page, role="push button", name="Apply"))
        check("stored pager list", value_of(site, "Monitor_Notify Pager"), "555-0101")
        check("stored mode", value_of(site, "Monitor_Notify Mode"), "TEL://")

        atspi.activate(atspi.find(app, role="page tab", name="Advanced"))
        page = atspi.find(app, role="filler", name="Advanced")
        interval = atspi.find(page, role="spin button", name="Interval")
        interval.queryEditableText().setTextContents("5")
        atspi.activate(atspi.find(page, role="push button", name="Apply"))
        advice = wait_for(lambda: atspi.messages(app))
        check("interval advice", [text for _, text in advice],
              ["For best performance, please set interval value above 100 seconds. "
               "Do you want to change now?"])
        check("stored interval", value_of(site, "Monitor_InterVal (s)"), "20")
        atspi.activate(atspi.find(app, role="push button", name="No"))
        # Options: the proxy ticked, its server and port typed, OK; the profile holds them.
        atspi.activate(atspi.find(app, role="menu item", name="Options..."))
        dialog = wait_for(lambda: atspi.find(app, role="dialog", name="Ospreon Options Setting"))
        atspi.activate(atspi.find(dialog, role="check box", name="Navigate Internet By Proxy"))
        atspi.find(dialog, role="text", name="Server").queryEditableText().setTextContents("gate")
        atspi.find(dialog, role="text", name="Port").queryEditableText().setTextContents("3128")
        atspi.activate(atspi.find(dialog, role="push button", name="OK"))
        profile = os.path.join(os.environ["XDG_CONFIG_HOME"], "Brackwater", "Ospreon.conf")
        text = wait_for(lambda: os.path.exists(profile) and open(profile).read())
        check("profile's proxy", [line for line in (text or "").splitlines()
                                  if line.split("=")[0] in ("byproxy", "server", "port")],
              ["byproxy=1", "port=3128", "server=gate"])

        controls = [n for name in ("Pagewarden", "Notification", "Advanced")
                    for n in atspi.walk(atspi.find(app, role="filler", name=name))
                    if n.getRoleName() in ("push button", "radio button", "check box", "text",
                                           "spin button", "page tab")]
        check("settings controls without a name",
              [n.getRoleName() for n in controls if not n.name], [])
        check("settings controls named with mnemonic marks",
              [n.name for n in controls if "&" in n.name], [])
    finally:
        proc.terminate()
        proc.wait(timeout=10)


def messages_now(app):
    """The open message boxes; none while the tree changes under the walk (a window closing)."""
    try:
        return atspi.messages(app)
    except Exception:
        return []


def wizard_button(dialog, label):
    """A button of the wizard by its text ("Next", "Finish"), whatever marks it carries."""
    return wait_for(lambda: next((n for n in atspi.walk(dialog) if n.getRoleName() == "push button"
                                  and (n.name or "").startswith(label) and showing(n)), None))


def fill_and_finish(app, dialog, fields, interval=None):
    """Types the first page's fields (accessible name -> text), Next, Next, the interval on the
    Advanced page when given, Finish, and answers No to the interval advice."""
    for name, text in fields.items():
        atspi.find(dialog, role="text", name=name).queryEditableText().setTextContents(text)
    atspi.activate(wizard_button(dialog, "Next"))
    wait_for(lambda: atspi.find(dialog, role="radio button", name="By Email"))
    atspi.activate(wizard_button(dialog, "Next"))
    spin = wait_for(lambda: atspi.find(dialog, role="spin button", name="Interval"))
    if interval is not None:
        spin.queryEditableText().setTextContents(interval)
    atspi.activate(wizard_button(dialog, "Finish"))
    advice = wait_for(lambda: messages_now(app), seconds=3)
    if advice:
        atspi.activate(atspi.find(app, role="push button", name="No"))


def create_from_empty_store():
    """A new user's first monitors: the console opens the web wizard on an empty store; a web
    monitor of a page served on 127.0.0.1, started, shows its check; then a disk monitor from
    the Create menu."""
    # A new user's profile too: the proxy the Options test set would stand between.
    env = dict(os.environ, OSPREON_HOME=os.environ["OSPREON_FRESH_HOME"],
               XDG_CONFIG_HOME=os.path.join(os.environ["OSPREON_FRESH_HOME"], "config"))
    subprocess.run([CTL, "setup"], check=True, env=env, stdout=subprocess.DEVNULL)
    subprocess.run([os.path.join(BUILD, "bin", "wardenhost")], check=True, env=env)
    www = os.path.join(os.environ["OSPREON_FRESH_HOME"], "www")
    os.makedirs(www, exist_ok=True)
    with open(os.path.join(www, "index.html"), "w") as page:
        page.write("<html><body>Welcome</body></html>\n")
    server = subprocess.Popen([sys.executable, "-c", "import http.server, functools, sys\n"
                               "h = functools.partial(http.server.SimpleHTTPRequestHandler, "
                               "directory=sys.argv[1])\n"
                               "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), h)\n"
                               "print(s.server_address[1], flush=True)\n"
                               "s.serve_forever()", www],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    port = server.stdout.readline().strip()
    proc = subprocess.Popen([CONSOLE], env=env)
    try:
        app = console_app()
        dialog = wait_for(lambda: atspi.find(app, role="dialog", name="Add Web Monitor"))
        check("the wizard an empty store opens", bool(dialog), True)
        # Check URL measures the page (shown in the viewer first) as its size.
        atspi.find(dialog, role="text", name="Full URL of the target web page to be monitored") \
            .queryEditableText().setTextContents(f"http://127.0.0.1:{port}/")
        atspi.activate(atspi.find(dialog, role="push button", name="Check URL"))
        atspi.activate(wait_for(lambda: atspi.find(app, role="push button", name="Close")))
        size = wait_for(lambda: atspi.find(dialog, role="text", name="Size in bytes")
                        .queryText().getText(0, -1) != "0"
                        and atspi.find(dialog, role="text", name="Size in bytes").queryText().getText(0, -1))
        check("measured size", size, "34")
        fill_and_finish(app, dialog, {"Monitor Name": "intranet"}, interval="20")
        record = "Pagewarden of intranet"
        table = wait_for(lambda: list_table(app))
        rows = wait_for(lambda: atspi.table_rows(list_table(app)))
        check("the new row", [r[:5] for r in rows or []],
              [[record, f"http://127.0.0.1:{port}/", "Disable", "", "20"]])
        click_cell(table, 0, 0)
        atspi.activate(atspi.find(app, role="push button", name="Start"))
        checked = wait_for(lambda: [r for r in atspi.table_rows(list_table(app))
                                    if r[0] == record and r[2] == "Enable" and r[6]], seconds=60)
        check("the started monitor's check", [r[3] for r in checked or []], [""])
        check("its stored flag", value_of(record, "MonitorExt_SuccessFlag", env), "SIZE:34")

        # The Create menu lists the types the service reports when it opens.
        click(atspi.find(atspi.find(app, role="menu bar"), role="menu item", name="Create"))
        click(wait_for(lambda: atspi.find(app, role="menu item", name="Volumewarden")))
        dialog = wait_for(lambda: atspi.find(app, role="dialog", name="HardDiskMonitor"))
        check("the disk wizard", bool(dialog), True)
        fill_and_finish(app, dialog, {"Monitor Name": "root",
                                      "Monitor Driver / network path": "/"})
        rows = wait_for(lambda: len(atspi.table_rows(list_table(app))) == 2
                        and atspi.table_rows(list_table(app)))
        check("the disk row", [r[:3] for r in (rows or [])[1:]],
              [["Volumewarden of root", "/", "Disable"]])
        check("stored threshold",
              value_of("Volumewarden of root", "Ext_Free space threshold (Mb)", env), "10")
    finally:
        proc.terminate()
        proc.wait(timeout=10)
        server.terminate()
        server.wait(timeout=10)


def answer_message(app, text, button="OK"):
    """Waits for the message box that begins with `text`, checks it and presses `button`."""
    boxes = wait_for(lambda: [b for b in atspi.messages(app) if b[1].startswith(text)])
    check(f"message {text[:40]!r}", bool(boxes), True)
    if not boxes:
        print("open message boxes:", atspi.messages(app))
        return
    box = next(n for n in atspi.walk(app) if n.getRoleName() == "alert")
    atspi.activate(atspi.find(box, role="push button", name=button))
    wait_for(lambda: not [b for b in atspi.messages(app) if b[1].startswith(text)])


def monitor_types():
    """File > Register Monitor Type adds the test plug-in from the build folder; once a monitor of
    it exists, File > UnRegister Monitor Type removes the type and the monitor with it."""
    module = os.path.join(BUILD, "testmodules", "Testwarden.so")
    proc = subprocess.Popen([CONSOLE])
    try:
        app = console_app()
        wait_for(lambda: list_table(app))
        atspi.activate(atspi.find(app, role="menu item", name="Register Monitor Type"))
        name_field = wait_for(lambda: atspi.find(app, role="text", contains="File name"))
        check("file dialog", bool(name_field), True)
        name_field.queryEditableText().setTextContents(module)
        atspi.activate(wait_for(lambda: atspi.find(app, role="push button", name="Open")))
        answer_message(app, "Register new monitor type successfully!")
        check("registered", "Testwarden" in ctl_lines("types"), True)

        # The new type is in the Create menu at once: one of its monitors, made in its wizard.
        click(atspi.find(atspi.find(app, role="menu bar"), role="menu item", name="Create"))
        click(wait_for(lambda: atspi.find(app, role="menu item", name="Testwarden")))
        dialog = wait_for(lambda: atspi.find(app, role="dialog", name="each name must be unique"))
        check("the plug-in type's wizard", bool(dialog), True)
        fill_and_finish(app, dialog, {"Give a monitor name:": "gui"})
        shown = wait_for(lambda: [r for r in atspi.table_rows(list_table(app))
                                  if r[0] == "Testwarden of gui"])
        check("its monitor shown", bool(shown), True)

        atspi.activate(atspi.find(app, role="menu item", name="UnRegister Monitor Type"))
        dialog = wait_for(lambda: atspi.find(app, role="dialog",
                                             name="Select Monitor Type To Remove"))
        check("removal dialog", bool(dialog), True)
        types = wait_for(lambda: atspi.find(dialog, role="list", name="Monitor types"))
        names = [types.getChildAtIndex(i).name for i in range(types.childCount)]
        check("types offered", "Testwarden" in names and names == sorted(names), True)
        click(types.getChildAtIndex(names.index("Testwarden")))
        atspi.activate(atspi.find(dialog, role="push button", name="UnRegister"))
        answer_message(app, "Unregister Testwarden will result in  all Testwarden must be removed")
        answer_message(app, "Unregister monitor type successfully!")
        names = [types.getChildAtIndex(i).name for i in range(types.childCount)]
        check("type gone from the dialog", "Testwarden" in names, False)
        atspi.activate(atspi.find(dialog, role="push button", name="Close"))
        check("dialog closed", bool(wait_for(lambda: not atspi.find(
            app, role="dialog", name="Select Monitor Type To Remove"))), True)

        rows = atspi.table_rows(list_table(app))
        check("its row gone", [r[0] for r in rows if r[0].startswith("Testwarden")], [])
        check("no longer a type", "Testwarden" in ctl_lines("types"), False)
    finally:
        proc.terminate()
        proc.wait(timeout=10)


def ctl_lines(*args):
    """The first fields of wardenctl's output lines."""
    out = subprocess.run([CTL, *args], check=True, capture_output=True, text=True).stdout
    return [line.split("\t")[0] for line in out.splitlines()]


def console_without_service():
    env = dict(os.environ, OSPREON_HOME=os.environ["OSPREON_EMPTY_HOME"])
    proc = subprocess.Popen([CONSOLE], env=env)
    try:
        app = console_app()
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
settings_pages()
create_from_empty_store()
monitor_types()
console_without_service()
if failures:
    print("\n".join(failures), file=sys.stderr)
    sys.exit(1)
