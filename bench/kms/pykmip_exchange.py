"""Times the reference Python client's open + get + close exchange.

Usage: pykmip_exchange.py HOST PORT CERT KEY CA UID COUNT
Prints the mean seconds per exchange.
"""
import logging
import sys
import time

from kmip.pie.client import ProxyKmipClient


def main():
    host, port, cert, key, ca, uid, count = sys.argv[1:8]
    logging.disable(logging.CRITICAL)
    client = ProxyKmipClient(hostname=host, port=int(port), cert=cert, key=key, ca=ca,
                             ssl_version="PROTOCOL_TLSv1_2", username="operator",
                             password="bench-password", config_file=None)
    count = int(count)
    start = time.perf_counter()
    for _ in range(count):
        client.open()
        secret = client.get(uid)
        client.close()
        if len(secret.value) != 32:
            raise SystemExit("unexpected key length")
    print((time.perf_counter() - start) / count)


if __name__ == "__main__":
    main()
