#!/usr/bin/env python3
"""Browser mode's start-up beside a bare server on the same HTTP library: for each program, the time from
spawn to the first answered bridge call, its resident memory then, the libraries it loads, and the time of
--version. Each program runs ROUNDS times as a fresh process with a private HOME; the table gives medians.
  startup_compare.py [--rounds N] NAME=PROGRAM ...
PROGRAM is started as PROGRAM --serve --port P FOLDER, or PROGRAM --port P when NAME starts with 'bare'."""
import argparse, http.client, json, os, re, socket, statistics, subprocess, tempfile, time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def first_answer(program, bare, home, folder):
    port = free_port()
    args = [program, "--port", str(port)] if bare else [program, "--serve", "--port", str(port), folder]
    out = open(os.path.join(home, "out.txt"), "w+")
    start = time.perf_counter()
    proc = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT, env={**os.environ, "HOME": home})
    try:
        while True:
            if proc.poll() is not None:
                raise SystemExit(f"{program} ended early: {open(out.name).read()}")
            token = re.search(r"#token=([0-9a-f]+)", open(out.name).read())
            if token:
                try:
                    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
                    body = json.dumps({"method": "system.System.GetVersion", "args": []})
                    conn.request("POST", "/api/call", body, {"X-Penvara-Token": token.group(1),
                                                             "Content-Type": "application/json"})
                    if conn.getresponse().status == 200:
                        break
                except OSError:
                    pass
            time.sleep(0.001)
        elapsed = time.perf_counter() - start
        status = open(f"/proc/{proc.pid}/status").read()
        rss = int(re.search(r"VmRSS:\s+(\d+)", status).group(1)) / 1024
        maps = open(f"/proc/{proc.pid}/maps").read()
        libraries = len(set(re.findall(r"(/\S+\.so[.\d]*)$", maps, re.M)))
        fields = open(f"/proc/{proc.pid}/stat").read().rsplit(")", 1)[1].split()
        cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        return elapsed, rss, libraries, cpu
    finally:
        proc.kill()
        proc.wait()


def version_time(program):
    start = time.perf_counter()
    subprocess.run([program, "--version"], stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("programs", nargs="+")
    opts = parser.parse_args()
    rows = []
    for entry in opts.programs:
        name, program = entry.split("=", 1)
        bare = name.startswith("bare")
        runs = []
        for _ in range(opts.rounds):
            with tempfile.TemporaryDirectory() as home:
                folder = os.path.join(home, "notes")
                os.mkdir(folder)
                runs.append(first_answer(program, bare, home, folder))
        version = statistics.median(version_time(program) for _ in range(opts.rounds)) if not bare else None
        rows.append((name, statistics.median(r[0] for r in runs) * 1000, statistics.median(r[3] for r in runs) * 1000,
                     statistics.median(r[1] for r in runs), runs[0][2], version))
    print("| program | spawn to first answer | its CPU time then | RSS then | shared libraries mapped | --version |")
    print("|---|---|---|---|---|---|")
    for name, ms, cpu, rss, libs, version in rows:
        v = f"{version * 1000:.1f} ms" if version is not None else "-"
        print(f"| {name} | {ms:.1f} ms | {cpu:.0f} ms | {rss:.1f} MiB | {libs} | {v} |")


if __name__ == "__main__":
    main()
