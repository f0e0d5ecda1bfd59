#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: Movrel developers
"""Opens every page of a copied site from disk in headless Chromium and tells, per page,
whether every sub-resource loaded from the disk: no request failed and none left for the
network. Talks to the browser over the DevTools protocol on a pipe (--remote-debugging-pipe),
with the standard library only.

    browsercheck.py FOLDER [--json OUT] [--limit N] [--sample N] [--quiet]

--sample N opens N pages spread evenly over the copy (every page when it has fewer).
--origin-root DIR is the folder the site was served from: a request for a file that the site
itself lacks (a dead link of the site, which no copy can mend) is counted apart ("dead") and
does not make a page broken.

Prints "pages N whole W failed F network X" and exits 0 when every page is whole, 1 otherwise.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

PAGE_SUFFIXES = ('.htm', '.html', '.shtml', '.xhtml')


def chromium():
    for name in ('chromium', 'chromium-browser', 'google-chrome'):
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser:
    def __init__(self):
        exe = chromium()
        if not exe:
            raise RuntimeError('chromium is not installed (tools/install-deps.sh)')
        self.profile = tempfile.mkdtemp(prefix='movrel-chromium-')
        args = [exe, '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--user-data-dir=' + self.profile,
                '--remote-debugging-pipe', '--disable-extensions', '--mute-audio',
                '--allow-file-access-from-files', 'about:blank']
        # --allow-file-access-from-files: a page opened from disk has an origin of its own, and
        # without it the browser refuses the files it fetches with CORS rules (text tracks)
        # even when they lie beside the page; a copy cannot mend that, a person can set it.
        if os.geteuid() == 0:
            args.insert(1, '--no-sandbox')
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # The browser reads commands on its fd 3 and writes answers on its fd 4.
        def setup():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)
            os.set_inheritable(3, True)
            os.set_inheritable(4, True)
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, pass_fds=(3, 4),
                                     preexec_fn=setup, close_fds=True)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b''
        self.next_id = 0
        self.events = []

    def close(self):
        try:
            self.send('Browser.close')
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def _read_message(self, deadline):
        while b'\0' not in self.buffer:
            import select
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError('the browser ended')
            self.buffer += chunk
        raw, self.buffer = self.buffer.split(b'\0', 1)
        return json.loads(raw)

    def send(self, method, params=None, session=None, timeout=30):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params or {}}
        if session:
            message['sessionId'] = session
        os.write(self.to_browser, json.dumps(message).encode() + b'\0')
        deadline = time.monotonic() + timeout
        while True:
            reply = self._read_message(deadline)
            if reply is None:
                raise RuntimeError('no answer to ' + method)
            if reply.get('id') == self.next_id:
                if 'error' in reply:
                    raise RuntimeError(method + ': ' + json.dumps(reply['error']))
                return reply.get('result', {})
            self.events.append(reply)

    def pump(self, seconds):
        deadline = time.monotonic() + seconds
        while True:
            message = self._read_message(deadline)
            if message is None:
                return
            self.events.append(message)


def local_url(url):
    return url.startswith('file:') or url.startswith('data:') or url.startswith('about:') \
        or url.startswith('blob:') or url.startswith('chrome')


def check_page(browser, path, settle=0.4, limit=15.0):
    target = browser.send('Target.createTarget', {'url': 'about:blank'})['targetId']
    session = browser.send('Target.attachToTarget', {'targetId': target, 'flatten': True})['sessionId']
    browser.events.clear()
    browser.send('Network.enable', session=session)
    browser.send('Page.enable', session=session)
    url = 'file://' + os.path.abspath(path)
    browser.send('Page.navigate', {'url': url}, session=session)
    requests = {}
    failed, network = [], []
    loaded = False
    start = time.monotonic()
    quiet_since = None
    seen = 0
    while time.monotonic() - start < limit:
        browser.pump(0.1)
        fresh = browser.events[seen:]
        seen = len(browser.events)
        for event in fresh:
            if event.get('sessionId') != session:
                continue
            method, params = event.get('method'), event.get('params', {})
            if method == 'Network.requestWillBeSent':
                requests[params['requestId']] = params['request']['url']
                if not local_url(params['request']['url']):
                    network.append(params['request']['url'])
            elif method == 'Network.loadingFailed':
                if not params.get('canceled') or params.get('blockedReason'):
                    failed.append(requests.get(params['requestId'], '?') + ' (' + params.get('errorText', '') + ')')
            elif method == 'Network.responseReceived':
                status = params['response'].get('status', 200)
                if params['response']['url'].startswith('http') and status >= 400:
                    failed.append(params['response']['url'] + ' (status %d)' % status)
            elif method == 'Page.loadEventFired':
                loaded = True
        if fresh:
            quiet_since = time.monotonic()
        elif loaded and quiet_since is not None and time.monotonic() - quiet_since >= settle:
            break
        elif loaded and quiet_since is None:
            quiet_since = time.monotonic()
    try:
        browser.send('Target.closeTarget', {'targetId': target})
    except RuntimeError:
        pass
    # The page's own navigation is no sub-resource.
    failed = [f for f in failed if not f.startswith(url + ' ')]
    return {'page': path, 'failed': failed, 'network': network, 'loaded': loaded, 'requests': sorted(set(requests.values()))}


def dead_on_site(url, folder, origin_root):
    """The request names a file that the served folder lacks: the site's own dead link."""
    from urllib.parse import unquote, urlsplit
    if url.startswith('file://'):
        path = unquote(url[7:].split(' (')[0])
        rel = os.path.relpath(path, os.path.abspath(folder))
        parts = rel.split(os.sep)
        if rel.startswith('..') or len(parts) < 2:
            return False
        candidates = [os.path.join(*parts[1:])]
        # A copier's own names for a query or a directory page.
        for marker in ('\u00bf', '@', '?'):
            if marker in candidates[0]:
                candidates.append(candidates[0].split(marker)[0])
    elif url.startswith('http://127.0.0.1') or url.startswith('https://127.0.0.1'):
        candidates = [unquote(urlsplit(url.split(' (')[0]).path).lstrip('/')]
    else:
        return False
    for c in candidates:
        full = os.path.join(origin_root, c)
        if os.path.exists(full) or os.path.exists(full[:-5] if full.endswith('.html') else full + '.html'):
            return False
    return True


def pages_of(folder):
    found = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if name.lower().endswith(PAGE_SUFFIXES):
                found.append(os.path.join(root, name))
    return found


def main(argv):
    if not argv or argv[0].startswith('-'):
        print(__doc__, file=sys.stderr)
        return 2
    folder, out, limit, quiet, sample, origin = argv[0], None, None, False, None, None
    i = 1
    while i < len(argv):
        if argv[i] == '--json':
            out = argv[i + 1]
            i += 1
        elif argv[i] == '--limit':
            limit = int(argv[i + 1])
            i += 1
        elif argv[i] == '--sample':
            sample = int(argv[i + 1])
            i += 1
        elif argv[i] == '--origin-root':
            origin = argv[i + 1]
            i += 1
        elif argv[i] == '--quiet':
            quiet = True
        i += 1
    pages = pages_of(folder)
    if limit:
        pages = pages[:limit]
    if sample and len(pages) > sample:
        pages = [pages[(k * len(pages)) // sample] for k in range(sample)]
    browser = Browser()
    results = []
    try:
        for page in pages:
            results.append(check_page(browser, page))
    finally:
        browser.close()
    dead = 0
    if origin:
        for r in results:
            kept_failed = [f for f in r['failed'] if not dead_on_site(f, folder, origin)]
            kept_network = [n for n in r['network'] if not dead_on_site(n, folder, origin)]
            dead += len(r['failed']) - len(kept_failed) + len(r['network']) - len(kept_network)
            r['dead'] = [f for f in r['failed'] + r['network'] if f not in kept_failed and f not in kept_network]
            r['failed'], r['network'] = kept_failed, kept_network
    whole = [r for r in results if not r['failed'] and not r['network']]
    if not quiet:
        for r in results:
            for f in r['failed']:
                print('failed: %s: %s' % (r['page'], f))
            for n in r['network']:
                print('network: %s: %s' % (r['page'], n))
    print('pages %d whole %d failed %d network %d dead %d' % (
        len(results), len(whole), sum(1 for r in results if r['failed']), sum(1 for r in results if r['network']),
        dead))
    if out:
        with open(out, 'w') as f:
            json.dump(results, f, indent=1)
    return 0 if len(whole) == len(results) and results else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
