"""What the package tests share: the options the program's own usage text
names, the manual page as man shows it, and the bash completion driven as
bash drives it on Tab."""

import os
import re
import subprocess
import tempfile

from varilume_run import BINARY, SOURCE_DIR

PACKAGING = os.path.join(SOURCE_DIR, "packaging")
MANUAL = os.path.join(PACKAGING, "varilume.1")
COMPLETION = os.path.join(PACKAGING, "varilume.bash")
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"

OPTION = re.compile(r"(?<![\w-])(--?[a-z][a-z0-9-]*)")
# "--driver cga|ega|vga": an option with the words it takes from a fixed list.
CHOICES = re.compile(r"(--[a-z][a-z0-9-]*)[ =]([a-z0-9+]+(?:\|[a-z0-9+]+)+)(?![\w.|])")


def program(*args, binary=None):
    """Runs the program without a display; the CompletedProcess, as text."""
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "VARILUME_SCRIPT")}
    environment["PATH"] = "/usr/bin:/bin"
    return subprocess.run([binary or BINARY, *args], env=environment, capture_output=True,
                          text=True, timeout=60, cwd=tempfile.gettempdir())


def usage_forms(binary=None):
    """The usage lines of `varilume --help` by form: {"render": text, ...}, the
    lines between "Usage:" and the first empty line, each form with the
    lines that continue it (and every other usage of the same form)."""
    text = program("--help", binary=binary).stdout
    usage = text.split("Usage:\n", 1)[1].split("\n\n", 1)[0]
    forms = {}
    form = None
    for line in usage.splitlines():
        words = line.split()
        if words[:1] == ["varilume"]:
            form = words[1] if len(words) > 1 and not words[1].startswith("[") else ""
        forms[form] = forms.get(form, "") + line + "\n"
    return forms


def usage_options(binary=None):
    """Every option the usage names, over all forms (-o and -z too)."""
    return sorted({o for text in usage_forms(binary).values() for o in OPTION.findall(text)})


def usage_choices(text):
    """{option: [words]} for each option of text that takes a word from a list."""
    return {option: words.split("|") for option, words in CHOICES.findall(text)}


def manual_text(path=MANUAL):
    """(the page as man shows it 80 columns wide, man's warnings)."""
    environment = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    done = subprocess.run(["man", "--warnings", "-l", path], env=environment,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout, done.stderr


def complete(line, script=COMPLETION, cwd=None):
    """The words bash's completion offers for line, the cursor at its end, as
    a Tab there would ask for them: COMP_WORDS and COMP_CWORD set, the
    completion function that `complete -p varilume` names called."""
    driver = r'''
. "$1" && . "$2" || exit 9
COMP_LINE=$3
COMP_POINT=${#COMP_LINE}
read -r -a COMP_WORDS <<<"$COMP_LINE"
[[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
function=$(complete -p varilume | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
[ -n "$function" ] || exit 8
"$function" varilume "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
'''
    done = subprocess.run(["bash", "-c", driver, "complete", BASH_COMPLETION, script, line],
                          capture_output=True, text=True, timeout=60, cwd=cwd)
    assert done.returncode == 0, (done.returncode, done.stderr)
    return sorted(word for word in done.stdout.splitlines() if word)
