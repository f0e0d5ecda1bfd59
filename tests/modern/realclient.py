#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: Movrel developers
"""The real-client check of "Modern Web" copies: the fixture site, served over HTTP and HTTPS,
is copied by movrel-cli get (HTTP start and HTTPS start), and every copied page is opened from
disk in headless Chromium: no sub-resource may fail and none may go to the network. The same
site copied with --classic must give today's files byte for byte (tests/modern/classic/).

    realclient.py MOVREL_CLI [--write-classic]

Exit 77 when chromium or openssl is missing (CTest counts it as skipped)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, '..', '..', 'tools'))
import browsercheck  # noqa: E402
import fixture_server  # noqa: E402

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print('FAIL: ' + what)


def copy(cli, site, work, name, start, *extra):
    home, out = os.path.join(work, 'home-' + name), os.path.join(work, 'out-' + name)
    env = dict(os.environ, MOVREL_HOME=home, MOVREL_PASSWORD='secret')
    r = subprocess.run([cli, 'get', start, '--to', out, '--yes'] + list(extra), env=env, capture_output=True,
                       text=True, timeout=120)
    return r, out, home


def url_list(home):
    lines = []
    for root, _, files in os.walk(os.path.join(home, 'Tasks')):
        for f in files:
            if f.endswith('.dwn'):
                with open(os.path.join(root, f), encoding='utf-8', errors='replace') as fh:
                    lines += fh.read().splitlines()
    return lines


def tree(folder, ports):
    """Every file below folder, its bytes with the run's port numbers put back as placeholders."""
    files = {}
    for root, _, names in os.walk(folder):
        for n in names:
            path = os.path.join(root, n)
            rel = os.path.relpath(path, folder)
            with open(path, 'rb') as f:
                data = f.read()
            for key, port in ports.items():
                data = data.replace(b':%d' % port, b':{%s}' % key.upper().encode())
                data = data.replace(b'%%C2%%A6%d' % port, b'%%C2%%A6{%s}' % key.upper().encode())
                rel = rel.replace('\u00a6%d' % port, '\u00a6{%s}' % key.upper())
            files[rel] = data
    return files


def main(argv):
    if len(argv) < 1:
        print(__doc__)
        return 2
    cli = os.path.abspath(argv[0])
    write_classic = '--write-classic' in argv
    if not shutil.which('openssl') or (not write_classic and not browsercheck.chromium()):
        print('skipped: openssl or chromium missing')
        return 77
    work = tempfile.mkdtemp(prefix='movrel-realclient-')
    site = fixture_server.Site(os.path.join(here, 'site'), work)
    ports = dict(site.ports)
    try:
        classic_dir = os.path.join(here, 'classic')
        # --write-classic runs the program of before the switch, which knows no --classic.
        r, out, _ = copy(cli, site, work, 'classic', site.url('http'), *([] if write_classic else ['--classic']))
        check(r.returncode in (0, 1), 'classic copy ends (status %d): %s' % (r.returncode, r.stderr[-2000:]))
        got = tree(out, ports)
        if write_classic:
            shutil.rmtree(classic_dir, ignore_errors=True)
            for rel, data in got.items():
                os.makedirs(os.path.dirname(os.path.join(classic_dir, rel)), exist_ok=True)
                with open(os.path.join(classic_dir, rel), 'wb') as f:
                    f.write(data)
            print('wrote %d files to %s' % (len(got), classic_dir))
            return 0
        want = tree(classic_dir, {})
        check(sorted(got) == sorted(want), 'classic copy: the same files (%s against %s)' % (sorted(got), sorted(want)))
        for rel in sorted(set(got) & set(want)):
            check(got[rel] == want[rel], 'classic copy: %s byte for byte' % rel)

        for name in ('http', 'https'):
            del site.authorized[:]
            del site.requests[:]
            r, out, home = copy(cli, site, work, name, site.url(name), '--ca-file', site.certs['ca'], '--user', 'u')
            servers = set(server for server, _ in site.authorized)
            check(servers == {name}, '%s: credentials went to the start scheme only: %s' % (name, site.authorized))
            if name == 'https':
                check(any(server == 'http' for server, _, _ in site.requests),
                      'https: the redirection down to plain HTTP was followed (without credentials)')
            check(r.returncode in (0, 1), '%s copy ends (status %d): %s' % (name, r.returncode, r.stderr[-2000:]))
            host = os.path.join(out, '127.0.0.1')
            check(os.path.isfile(os.path.join(host, 'page2.html')), name + ': page2 reached by both schemes is there')
            dwn = url_list(home)
            page2 = [l for l in dwn if re.match(r'^https?://127\.0\.0\.1:\d+/page2\.html$', l)]
            check(len(page2) == 1, name + ': page2 by http and https is one URL: %s' % page2)
            index = open(os.path.join(host, 'index.html'), encoding='utf-8').read()
            check('img/a-1x.png 1x, img/a-2x.png 2x, img/a-3x.png 3x' in index, name + ': srcset keeps its three candidates')
            check('Ad Banner' not in index, name + ': no banner block')
            check('href="mailto:nobody@example.invalid"' in index, name + ': a mail link stays as written')
            more = open(os.path.join(host, 'css2', 'more.css'), encoding='utf-8').read()
            check(os.path.isfile(os.path.join(host, 'css2', 'img', 'in-css2.png')),
                  name + ': url() of a sheet in another folder resolves from that folder')
            check('url(img/in-css2.png)' in more, name + ': the sheet keeps its link relative to itself')
            results = [l for l in dwn if 'mismatch.png' in l or 'untrusted.png' in l]
            check(len(results) == 2, name + ': both bad certificates are in the list: %s' % results)
            text = '\n'.join(dwn)
            check('host name does not match' in text, name + ': the host name failure is told')
            check('certificate not trusted' in text, name + ': the untrusted certificate is told')
            pages = [p for p in browsercheck.pages_of(out) if not p.endswith('errors.html')]
            browser = browsercheck.Browser()
            try:
                for page in pages:
                    res = browsercheck.check_page(browser, page)
                    check(res['loaded'], '%s: %s loads' % (name, page))
                    check(not res['failed'], '%s: %s: no request fails: %s' % (name, page, res['failed']))
                    check(not res['network'], '%s: %s: nothing goes to the network: %s' % (name, page, res['network']))
                    if page.endswith('/index.html'):
                        # The style sheets applied: what only they ask for was loaded from disk.
                        asked = ' '.join(res['requests'])
                        for want in ('img/q.png', 'img/s1.png', 'img/s2.png', 'css2/img/in-css2.png', 'img/extra.png',
                                     'img/bg.png', 'img/h1.png', 'js/app.js', 'fonts/f.woff2'):
                            check(want in asked, '%s: the browser loaded %s from disk: %s' % (name, want, asked))
            finally:
                browser.close()
            check(len(pages) >= 4, '%s: the pages were copied: %s' % (name, pages))
            print('%s copy: %d pages opened in the browser, all whole: %s' % (name, len(pages), not failures))
    finally:
        site.stop()
        if not failures:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print('kept: ' + work)
    print('%d failures' % len(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
