# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: Movrel developers
"""The modern fixture site on 127.0.0.1: one folder served over HTTP and over HTTPS (and over
two HTTPS ports whose certificates must fail), with a CA made by openssl at test time."""
import base64
import http.server
import os
import shutil
import socketserver
import ssl
import subprocess
import threading

PNG = base64.b64decode('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==')
IMAGES = ['icon', 'bg', 'h1', 'a', 'a-1x', 'a-2x', 'a-3x', 'p', 'p2', 'p0', 'poster', 'sr', 'two', 'secure', 'f',
          's1', 's2', 'extra', 'q', 'mismatch', 'untrusted']


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(folder):
    """ca.pem signs good.pem (127.0.0.1 only); self.pem signs itself (localhost)."""
    ca_key, ca = os.path.join(folder, 'ca.key'), os.path.join(folder, 'ca.pem')
    run('openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', ca_key, '-out', ca, '-days', '2',
        '-subj', '/CN=Movrel Test CA', '-addext', 'basicConstraints=critical,CA:TRUE',
        '-addext', 'keyUsage=critical,keyCertSign,cRLSign')
    key, csr, crt = (os.path.join(folder, n) for n in ('good.key', 'good.csr', 'good.pem'))
    run('openssl', 'req', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', csr, '-subj', '/CN=127.0.0.1')
    ext = os.path.join(folder, 'good.ext')
    with open(ext, 'w') as f:
        f.write('subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n')
    run('openssl', 'x509', '-req', '-in', csr, '-CA', ca, '-CAkey', ca_key, '-CAcreateserial', '-out', crt,
        '-days', '2', '-extfile', ext)
    self_key, self_crt = os.path.join(folder, 'self.key'), os.path.join(folder, 'self.pem')
    run('openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', self_key, '-out', self_crt,
        '-days', '2', '-subj', '/CN=localhost', '-addext', 'subjectAltName=DNS:localhost')
    return {'ca': ca, 'good': (crt, key), 'self': (self_crt, self_key)}


class Site:
    """Serves `source` (with {PLACEHOLDERS} filled per scheme) on four ports of 127.0.0.1."""

    def __init__(self, source, work):
        self.root = os.path.join(work, 'www')
        shutil.copytree(source, self.root)
        os.makedirs(os.path.join(self.root, 'img'), exist_ok=True)
        os.makedirs(os.path.join(self.root, 'css2', 'img'), exist_ok=True)
        for name in IMAGES:
            with open(os.path.join(self.root, 'img', name + '.png'), 'wb') as f:
                f.write(PNG)
        with open(os.path.join(self.root, 'css2', 'img', 'in-css2.png'), 'wb') as f:
            f.write(PNG)
        self.certs = make_certificates(work)
        self.requests = []
        self.authorized = []  # (server, path) of every request that carried credentials
        self.servers = []
        self.ports = {}
        for name in ('http', 'https', 'mismatch', 'untrusted'):
            self.servers.append(self._start(name))

    def _handler(self, scheme_name):
        site = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            protocol_version = 'HTTP/1.0'

            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=site.root, **kwargs)

            def log_message(self, *args):
                pass

            def send_head(self):
                site.requests.append((scheme_name, self.command, self.path))
                if self.headers.get('Authorization'):
                    site.authorized.append((scheme_name, self.path))
                if self.path == '/to-plain.html':
                    # From HTTPS down to plain HTTP: no credentials may follow.
                    self.send_response(302)
                    self.send_header('Location', 'http://127.0.0.1:%d/page2.html' % site.ports['http'])
                    self.send_header('Content-Length', '0')
                    self.end_headers()
                    return None
                path = self.translate_path(self.path)
                if os.path.isfile(path) and path.endswith(('.html', '.css')):
                    with open(path, encoding='utf-8') as f:
                        body = site.fill(f.read(), scheme_name).encode()
                    self.send_response(200)
                    self.send_header('Content-Type', 'text/css' if path.endswith('.css') else 'text/html')
                    self.send_header('Content-Length', str(len(body)))
                    self.end_headers()
                    import io
                    return io.BytesIO(body)
                return super().send_head()

        return Handler

    def fill(self, text, scheme_name):
        https = scheme_name != 'http'
        other = ('http://127.0.0.1:%d' % self.ports['http']) if https else ('https://127.0.0.1:%d' % self.ports['https'])
        return (text.replace('{SELFPORT}', str(self.ports['https' if https else 'http']))
                .replace('{OTHER}', other)
                .replace('{MISMATCHPORT}', str(self.ports['mismatch']))
                .replace('{UNTRUSTEDPORT}', str(self.ports['untrusted'])))

    def _start(self, name):
        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True
            allow_reuse_address = True
        server = Server(('127.0.0.1', 0), self._handler(name))
        if name != 'http':
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*(self.certs['self'] if name == 'untrusted' else self.certs['good']))
            server.socket = context.wrap_socket(server.socket, server_side=True)
        self.ports[name] = server.server_address[1]
        thread = threading.Thread(target=server.serve_forever, kwargs={'poll_interval': 0.2}, daemon=True)
        thread.start()
        return server

    def url(self, name, path='/index.html'):
        return '%s://127.0.0.1:%d%s' % ('http' if name == 'http' else 'https', self.ports[name], path)

    def stop(self):
        for server in self.servers:
            server.shutdown()
            server.server_close()
