#!/usr/bin/env bash
# Compiles every source of the program for Windows in syntax-only mode with
# mingw-w64's g++, as far as this machine can tell whether Visual C++ would take it:
# each file with its own flags from the ordinary build's compile_commands.json, Qt's
# win32-g++ mkspec, and only private copies of the library headers, so that no Linux
# system header can stand in for a Windows one. POSIX headers that mingw-w64 ships but
# Visual C++ lacks are #error stubs placed first on the include path.
#   scripts/windows-compile-check.sh [BUILD_DIR]   (default build/, already built)
# Prints nothing when every file compiles; otherwise names each file and why. Files in
# flight: MOXU_WINDOWS_CHECK_JOBS (default a quarter of the cores, at least one).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "${1:-build}" && pwd)
compiler=x86_64-w64-mingw32-g++-posix
command -v "$compiler" >/dev/null || { echo "windows compile check: $compiler is missing (scripts/deps.sh installs it)" >&2; exit 1; }
[ -f "$build/compile_commands.json" ] || { echo "windows compile check: no $build/compile_commands.json; build first" >&2; exit 1; }
multiarch=$(gcc -print-multiarch)
qt_headers=/usr/include/$multiarch/qt5
qt_mkspecs=/usr/lib/$multiarch/qt5/mkspecs

# The library headers the program includes: each path is copied into the private
# folder under its own name; a file of the multiarch folder lands beside the others.
# A new library's headers are one more line here.
library_headers=(
    /usr/include/nlohmann
    /usr/include/$multiarch/curl
    /usr/include/unicode
    /usr/include/uchardet
    /usr/include/qt5keychain
    /usr/include/openssl
    # opensslconf.h and configuration.h: as configured for Linux, the only ones here;
    # they select features and word sizes, which syntax does not depend on.
    /usr/include/$multiarch/openssl
    /usr/include/zip.h
    /usr/include/zipconf.h
)
# mingw-w64 ships these, Visual C++ does not: each becomes an #error stub. One that
# mingw-w64's own headers include for their own use would have to leave this list,
# with a word on who includes it; today none of them is.
posix_only=(
    unistd.h dirent.h sys/socket.h sys/resource.h sys/wait.h sys/mman.h poll.h termios.h
    netinet/in.h arpa/inet.h
)

private=$build/windows-check
rm -rf "$private"
mkdir -p "$private/stubs" "$private/include" "$private/qt5" "$private/mkspecs/common"
for header in "${posix_only[@]}"; do
    mkdir -p "$(dirname "$private/stubs/$header")"
    printf '#error "<%s> is POSIX only: Visual C++ has no such header; keep it behind #ifndef _WIN32"\n' \
        "$header" >"$private/stubs/$header"
done
for path in "${library_headers[@]}"; do
    [ -e "$path" ] || continue # an optional library that is not installed
    if [ -d "$path" ]; then
        mkdir -p "$private/include/$(basename "$path")"
        cp -r "$path/." "$private/include/$(basename "$path")/"
    else
        cp "$path" "$private/include/"
    fi
done
cp -r "$qt_headers/." "$private/qt5/"
cp -r "$qt_mkspecs/win32-g++" "$private/mkspecs/"
cp -r "$qt_mkspecs/common/c89" "$private/mkspecs/common/" # win32-g++'s qplatformdefs.h includes it

jobs=${MOXU_WINDOWS_CHECK_JOBS:-$(($(nproc) / 4))}
[ "$jobs" -ge 1 ] || jobs=1
exec nice -n 10 python3 - "$root" "$build" "$private" "$compiler" "$jobs" "$qt_headers" "$qt_mkspecs" <<'EOF'
import concurrent.futures, json, os, shlex, subprocess, sys

root, build, private, compiler, jobs, qt_headers, qt_mkspecs = sys.argv[1:]
program_dirs = ("function/", "maingui/", "qdialog/", "Lib/")
# What the Windows build adds: Qt's mkspec for MinGW and the definitions CMakeLists.txt
# gives the MSVC build.
windows_defines = ["-DUNICODE", "-D_UNICODE", "-DWIN32", "-DMINGW_HAS_SECURE_API=1",
                   "-DNOMINMAX", "-DWIN32_LEAN_AND_MEAN", "-D_USE_MATH_DEFINES"]
# Linux-only code generation and definitions that mean nothing to the check.
dropped = {"-fPIC", "-fPIE", "-pthread", "-D_GNU_SOURCE"}


class MissingCopy(Exception):
    pass


def private_path(path):
    """The private copy standing for a system include folder."""
    if path == qt_mkspecs + "/linux-g++":
        return private + "/mkspecs/win32-g++"
    if path == qt_headers or path.startswith(qt_headers + "/"):
        return private + "/qt5" + path[len(qt_headers):]
    if path in ("/usr/include", os.path.dirname(qt_headers)):
        return private + "/include"
    copy = private + "/include/" + os.path.basename(path)
    if os.path.isdir(copy):
        return copy
    raise MissingCopy(path)


def translate(arguments, source):
    out = [compiler, "-fsyntax-only", "-I" + private + "/stubs"]
    i = 1
    while i < len(arguments):
        a = arguments[i]
        i += 1
        if a in ("-o", "-c", "-MF", "-MT", "-MQ"):
            i += 1
            continue
        if a == source or a in dropped or a.startswith("-fsanitize") or a.startswith("-g"):
            continue
        for flag in ("-isystem", "-I"):
            if a.startswith(flag):
                path = a[len(flag):] or arguments[i]
                if not a[len(flag):]:
                    i += 1
                if path.startswith("/usr/"):
                    path = private_path(path)
                out += [flag, path]
                break
        else:
            out.append(a)
    return out + windows_defines + ["-isystem", private + "/include", source]


def program_sources():
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    seen = {}
    for e in entries:
        source = os.path.normpath(os.path.join(e["directory"], e["file"]))
        rel = os.path.relpath(source, root)
        if rel in seen or not (rel == "main.cpp" or rel.startswith(program_dirs)):
            continue
        arguments = e.get("arguments") or shlex.split(e["command"])
        seen[rel] = (e["directory"], arguments, source)
    return seen


def check(rel, directory, arguments, source):
    try:
        command = translate(arguments, source)
    except MissingCopy as missing:
        return rel, ("no private copy of the headers in %s: add it to library_headers in "
                     "scripts/windows-compile-check.sh" % missing)
    result = subprocess.run(command, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, errors="replace")
    if result.returncode == 0:
        return rel, None
    errors = [line.replace(root + "/", "") for line in result.stdout.splitlines() if "error" in line]
    return rel, "\n".join(errors[:10] or result.stdout.splitlines()[-10:])


sources = program_sources()
if not sources:
    print("windows compile check: compile_commands.json names no source of the program", file=sys.stderr)
    sys.exit(1)
failed = 0
with concurrent.futures.ThreadPoolExecutor(int(jobs)) as pool:
    for rel, why in pool.map(lambda item: check(item[0], *item[1]), sorted(sources.items())):
        if why:
            failed += 1
            print("windows compile check: %s does not compile for Windows:\n%s\n" % (rel, why),
                  file=sys.stderr)
if failed:
    print("windows compile check: %d of %d files failed" % (failed, len(sources)), file=sys.stderr)
sys.exit(1 if failed else 0)
EOF
