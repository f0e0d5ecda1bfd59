#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: Movrel developers
"""A TCP forwarder on 127.0.0.1 that adds a network round trip to loopback.

    delayproxy.py LISTEN_PORT UPSTREAM_PORT --rtt-ms 20 [--seconds N]

Every byte is delivered half a round trip after it arrived, in both directions and in order, and
a new connection's first bytes wait one more round trip (the TCP handshake a real network
costs). Bandwidth is not limited. Listens on 127.0.0.1 only and ends after --seconds (default
3600), so a forgotten proxy does not stay.
"""
import argparse
import asyncio
import time


async def pump(reader, writer, half_rtt, not_before):
    """Copies reader to writer, each chunk half_rtt after it arrived (not before not_before)."""
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await queue.get()
            if data is None:
                break
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()
        try:
            if writer.can_write_eof():
                writer.write_eof()
        except OSError:
            pass

    task = asyncio.ensure_future(deliver())
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            queue.put_nowait((max(time.monotonic(), not_before) + half_rtt, data))
    except (ConnectionError, OSError):
        pass
    queue.put_nowait((0, None))
    try:
        await task
    except (ConnectionError, OSError):
        pass


async def handle(client_reader, client_writer, upstream_port, rtt):
    accepted = time.monotonic()
    try:
        up_reader, up_writer = await asyncio.open_connection("127.0.0.1", upstream_port)
    except OSError:
        client_writer.close()
        return
    half = rtt / 2
    await asyncio.gather(
        pump(client_reader, up_writer, half, accepted + rtt),
        pump(up_reader, client_writer, half, 0),
    )
    for w in (up_writer, client_writer):
        try:
            w.close()
        except OSError:
            pass


async def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("listen_port", type=int)
    p.add_argument("upstream_port", type=int)
    p.add_argument("--rtt-ms", type=float, default=20.0)
    p.add_argument("--seconds", type=float, default=3600.0)
    a = p.parse_args()
    rtt = a.rtt_ms / 1000.0
    server = await asyncio.start_server(
        lambda r, w: handle(r, w, a.upstream_port, rtt), "127.0.0.1", a.listen_port, backlog=1024
    )
    async with server:
        await asyncio.sleep(a.seconds)


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
