#!/usr/bin/env python3
"""One print dialog with both installed panes, driven through the host's script steps:
dialog_host_test.py <installed root> <host> <fixture PPD> <key file maker>.

The security pane's constraints engine acting on the colour pane's choices, a paper change
reaching the security pane while the colour pane is shown, and closing the dialog
releasing both panes (the host runs under the sanitizers with leak detection)."""
import os
import plistlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT, HOST, PPD, KEYFILE = sys.argv[1:5]
del sys.argv[1:5]
SANITIZER = re.compile(r"(AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:)")
SECURE = 'show Security\nchoose waitModePopUp "Secure Print"\ntype securePasswordEditText 1234\n'


class Dialog(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="qv-dialog-")
        cls.root = os.path.join(cls.work, "root")
        shutil.copytree(ROOT, cls.root, symlinks=True)
        subprocess.run([sys.executable, KEYFILE, os.path.join(
            cls.root, "Library/Printers/QUARVEL/ZPX540-1/Security/com.quarvel.printers.ZPX540-1.keys.plist")],
            check=True)
        with open(PPD, "rb") as f:
            fixture = f.read()
        # The fixture with one more constraint: a colour option forbidding a print mode.
        cls.variant = os.path.join(cls.work, "gray-forbids-secure.ppd")
        line = b"*UIConstraints: *QVColorAsGray True *PrintModeZPX540 SecurePrint\n"
        with open(cls.variant, "wb") as f:
            f.write(fixture.replace(b"*UIConstraints:", line + b"*UIConstraints:", 1))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def run_host(self, script, ppd=PPD, settings=None, status=0, order=("ChromaPane", "AccessPane")):
        script_path = os.path.join(self.work, "script")
        with open(script_path, "w") as f:
            f.write(script)
        pdes = os.path.join(self.root, "Library/Printers/QUARVEL/ZPX540-1/PDEs")
        command = [HOST, "--trace", "--ppd", ppd, "--printer-id", "Queue_1", "--script", script_path]
        if settings is not None:
            path = os.path.join(self.work, "settings.plist")
            with open(path, "wb") as f:
                plistlib.dump({"ZPX540-1": {"Queue_1": settings}}, f)
            command += ["--settings", path]
        command += [os.path.join(pdes, name + ".plugin") for name in order]
        env = dict(os.environ, QUARVEL_ROOT=self.root, ASAN_OPTIONS="detect_leaks=1",
                   UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")
        done = subprocess.run(command, capture_output=True, env=env, timeout=120)
        out, err = done.stdout.decode(), done.stderr.decode()
        self.assertIsNone(SANITIZER.search(err), err)
        self.assertEqual(status, done.returncode, err)
        model = {}
        if "Job printed." in out:
            xml = out[out.index("Print settings:\n") + 16:out.rindex("Job printed.")]
            model = plistlib.loads(xml.encode())["ZPX540-1"]["Queue_1"]
        return out, err, model

    def test_a_colour_choice_constrains_the_security_pane(self):
        # (what the colour pane leaves, PPD, the print mode the job gets; None: the colour
        # pane was saved when it was hidden, so the forbidden mode cannot be chosen)
        cases = [
            ("toggle ColorAsGrayCheckBox\n" + SECURE, self.variant, None),
            (SECURE + 'show "Color Options"\ntoggle ColorAsGrayCheckBox\nshow Security\n', self.variant, "Normal"),
            ("toggle ColorAsGrayCheckBox\n" + SECURE, PPD, "SecurePrint"),
            (SECURE, self.variant, "SecurePrint"),
        ]
        for script, ppd, mode in cases:
            with self.subTest(script=script, ppd=os.path.basename(ppd)):
                out, err, model = self.run_host(script + "print\n", ppd, status=0 if mode else 1)
                if mode:
                    self.assertEqual(mode, model.get("PrintModeZPX540"))
                else:
                    self.assertIn("the item Secure Print of waitModePopUp is disabled", err)
                    self.assertNotIn("Job printed.", out)

    def test_the_summary_shows_what_the_printer_gets_in_either_bundle_order(self):
        # The fixture's own constraint: EconoMode forbids Hold Print.  (script, the print
        # mode the job gets; None: Hold Print cannot be chosen once EconoMode is on)
        hold = 'show Security\nchoose waitModePopUp "Hold Print"\n'
        econo = 'show "Color Options"\ntoggle EconoModeCheckBox\n'
        cases = [
            (econo + hold + "print\n", None),
            (hold + econo + "print\n", "Normal"),
            (hold + econo + "show Security\nprint\n", "Normal"),
            (hold + "print\n", "HoldPrint"),
        ]
        texts = {"Normal": "Normal Print", "HoldPrint": "Hold Print"}
        for order in (("ChromaPane", "AccessPane"), ("AccessPane", "ChromaPane")):
            for script, mode in cases:
                with self.subTest(order=order, script=script):
                    out, err, model = self.run_host(script, status=0 if mode else 1, order=order)
                    if not mode:
                        self.assertIn("the item Hold Print of waitModePopUp is disabled", err)
                        self.assertNotIn("Job printed.", out)
                        continue
                    summary = re.search(r"^Summary of Security:\n  Print Mode: (.*)$", out, re.M)
                    self.assertIsNotNone(summary, out)
                    self.assertEqual(mode, model.get("PrintModeZPX540"))
                    self.assertEqual(texts[mode], summary.group(1))
                    self.assertEqual("True" if econo in script else "False", model.get("QVEconoMode"))

    def test_typed_passwords_are_shown_as_bullets(self):
        password = "pä55wörd"
        bullets = "\u2022" * len(password)
        out, err, model = self.run_host(
            'show Security\nchoose waitModePopUp "Secure Print"\ntype securePasswordEditText "%s"\nprint\n' % password)
        self.assertIn("[Security] user: type securePasswordEditText " + bullets + "\n", err)
        self.assertEqual("SecurePrint", model.get("PrintModeZPX540"))
        # A step that fails repeats the step the same way.
        out, err, _ = self.run_host('show Security\ntype securePasswordEditText "%s"\n' % password, status=1)
        self.assertIn("type securePasswordEditText " + bullets + ": securePasswordEditText is disabled", err)
        self.assertNotIn(password, err)
        self.assertNotIn(password, out)

    def test_a_step_names_what_it_did_not_find(self):
        cases = [
            # Another panel's control, and one of the colour pane's view not shown.
            ("type userNameEditText Taro\n", "userNameEditText is in a view that is not shown"),
            ('show Security\nshow "Color Options"\ntoggle userAuthenticationCheckBox\n',
             "userAuthenticationCheckBox is in a view that is not shown"),
            ("choose ImageRGBSourcePopup x\n", "ImageRGBSourcePopup is in a view that is not shown"),
            ("show Security\nchoose waitModePopUp Later\n",
             "waitModePopUp has no item Later; its items: Normal Print, Secure Print, Hold Print"),
            ("choose QuickColorPopup Vivid\n",
             "QuickColorPopup has no item Vivid; its items: Standard, Photo, Presentation, Custom"),
            ("press NoSuchButton\n", "no control is named NoSuchButton"),
        ]
        for script, error in cases:
            with self.subTest(script=script):
                out, err, _ = self.run_host(script, status=1)
                self.assertIn(error, err)
                self.assertNotIn("Job printed.", out)

    def test_the_panes_alerts_are_in_the_output(self):
        # Secure print without a password: the pane switches it off and says why.
        out, err, model = self.run_host('show Security\nchoose waitModePopUp "Secure Print"\nprint\n')
        self.assertEqual("Normal", model.get("PrintModeZPX540"))
        alert = re.search(r"^Alert: (.*)\n(?:  (?!buttons:).*\n)*  buttons: (.*)\n  pressed: (.*)\n", out, re.M)
        self.assertIsNotNone(alert, out)
        self.assertIn("Password", alert.group(1))
        self.assertEqual(("OK", "OK"), (alert.group(2), alert.group(3)))
        self.assertLess(out.index("Alert: "), out.index("Summary of Security:"))
        # An answer the alert has no button for is an error that lists its buttons.
        out, err, _ = self.run_host('show Security\nchoose waitModePopUp "Secure Print"\nalert Later\nprint\n',
                                    status=1)
        self.assertIn("print: alert Later: the alert", err)
        self.assertIn("has no button Later; its buttons: OK", err)
        self.assertNotIn("Job printed.", out)

    def test_a_stored_colour_choice_constrains_the_security_pane(self):
        # Nobody touches the colour pane: the engine reads the choice from the model dictionary.
        _, _, model = self.run_host("show Security\nprint\n", self.variant,
                                    {"QVColorAsGray": "True", "PrintModeZPX540": "SecurePrint"})
        self.assertEqual("True", model.get("QVColorAsGray"))
        self.assertEqual("Normal", model.get("PrintModeZPX540"))

    def test_a_paper_change_reaches_the_security_pane_behind_the_colour_pane(self):
        # The fixture forbids secure print on Env10 paper.  Going back to Letter before
        # printing keeps the moved print mode: the pane acted when the paper changed.
        cases = [(["Env10 297 684"], "Normal"), (["Env10 297 684", "Letter 612 792"], "Normal"),
                 (["Letter 612 792"], "SecurePrint")]
        for papers, mode in cases:
            with self.subTest(papers=papers):
                steps = "".join("paper %s\n" % p for p in papers)
                out, err, model = self.run_host(SECURE + 'show "Color Options"\n' + steps + "print\n")
                self.assertEqual(mode, model.get("PrintModeZPX540"))
                # The paper changed while the colour pane was the one shown.
                before = err[:err.index("posts PMPrintDestinationPaperDidChangeNotification")]
                shows = [line for line in before.splitlines() if line.endswith("willShow")]
                self.assertEqual("pdehost: [Color Options] willShow", shows[-1])

    def test_closing_the_dialog_releases_both_panes(self):
        for end in ("print", "cancel"):
            with self.subTest(end=end):
                out, err, _ = self.run_host(SECURE + 'show "Color Options"\ntoggle ColorAsGrayCheckBox\n' + end + "\n")
                self.assertIn("Job printed." if end == "print" else "Job cancelled.", out)
                self.assertIn("[Color Options] release", err)
                self.assertIn("[Security] release", err)


unittest.main(verbosity=2)
