#!/usr/bin/python3
"""A local HTTPS stand-in for the providers the core talks to: Google (authorization, token,
userinfo, Gmail send), the Microsoft identity platform and Graph (/me, sendMail) and Zoho (accounts
servers of the six data centres, Mail API accounts, attachment upload and message send).

It serves every host name on one port (the tests map the real host names to it with curl's
CONNECT_TO), answers like the providers by default, records every request, and lets a test queue
scripted answers:

  POST /__control/reset      forget the records and the queued answers
  POST /__control/queue      {"method", "host", "path", "status", "headers", "body" | "json" | "body_base64"}
                             or {"method", "host", "path", "action": "close"} (drop the connection)
                             or {"method", "host", "path", "action": "truncate", "status"} (the status and
                             headers, then a body cut short: the connection closes mid-body)
  GET  /__control/requests   {"requests": [{method, host, path, query, headers, body_base64, peer_port}]}

The control paths answer on the hosts 127.0.0.1 and localhost only.

provider_fake.py --cert FILE --key FILE --ports-file FILE [--owner-pid PID]
"""
import argparse
import base64
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ZOHO_ACCOUNTS = {
    "accounts.zoho.com": "us",
    "accounts.zoho.eu": "eu",
    "accounts.zoho.in": "in",
    "accounts.zoho.com.au": "au",
    "accounts.zoho.jp": "jp",
    "accounts.zohocloud.ca": "ca",
}
ZOHO_MAIL = {"mail.zoho.com", "mail.zoho.eu", "mail.zoho.in", "mail.zoho.com.au", "mail.zoho.jp", "mail.zohocloud.ca"}
GOOGLE_SCOPES = ("openid https://www.googleapis.com/auth/userinfo.email "
                 "https://www.googleapis.com/auth/userinfo.profile https://www.googleapis.com/auth/gmail.send")


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.requests = []
        self.queued = []
        self.counter = 0

    def reset(self):
        with self.lock:
            self.requests = []
            self.queued = []
            self.counter = 0

    def next_number(self):
        with self.lock:
            self.counter += 1
            return self.counter

    def take_queued(self, method, host, path):
        with self.lock:
            for i, item in enumerate(self.queued):
                if item.get("method", method) == method and item.get("host", host) == host and \
                        item.get("path", path) == path:
                    return self.queued.pop(i)
        return None


STATE = State()


def json_answer(status, value, headers=None):
    return status, dict(headers or {}, **{"Content-Type": "application/json"}), json.dumps(value).encode()


def redirect_to(redirect_uri, pairs):
    base = redirect_uri.rstrip("/") + "/"
    return 302, {"Location": base + "?" + urllib.parse.urlencode(pairs)}, b""


def bearer_ok(headers, prefix):
    return headers.get("authorization", "").startswith(prefix)


def unauthorized():
    return json_answer(401, {"error": {"code": 401, "message": "Request had invalid authentication credentials."}})


def google(method, host, path, query, headers, form):
    n = STATE.next_number()
    if host == "accounts.google.com" and method == "GET" and path.endswith("/auth"):
        return redirect_to(query["redirect_uri"], [("state", query.get("state", "")), ("code", "google-code"),
                                                   ("scope", GOOGLE_SCOPES)])
    if host == "oauth2.googleapis.com" and method == "POST" and path == "/token":
        if form.get("grant_type") == "authorization_code":
            if form.get("code") != "google-code":
                return json_answer(400, {"error": "invalid_grant", "error_description": "Bad Request"})
            return json_answer(200, {"access_token": "google-access-%d" % n, "refresh_token": "google-refresh-1",
                                     "scope": GOOGLE_SCOPES, "expires_in": 3599, "token_type": "Bearer"})
        if form.get("grant_type") == "refresh_token":
            return json_answer(200, {"access_token": "google-access-%d" % n, "expires_in": 3599,
                                     "token_type": "Bearer"})
        return json_answer(400, {"error": "unsupported_grant_type"})
    if host == "openidconnect.googleapis.com" and method == "GET" and path == "/v1/userinfo":
        if not bearer_ok(headers, "Bearer google-access-"):
            return unauthorized()
        return json_answer(200, {"sub": "google-sub-1", "email": "Sender@Example.com", "email_verified": True,
                                 "name": "Sam Sender"})
    if host == "gmail.googleapis.com" and method == "POST" and path == "/gmail/v1/users/me/messages/send":
        if not bearer_ok(headers, "Bearer google-access-"):
            return unauthorized()
        return json_answer(200, {"id": "gmail-message-%d" % n, "threadId": "gmail-thread-1", "labelIds": ["SENT"]})
    return None


def microsoft(method, host, path, query, headers, form):
    n = STATE.next_number()
    if host == "login.microsoftonline.com" and method == "GET" and path.endswith("/oauth2/v2.0/authorize"):
        return redirect_to(query["redirect_uri"], [("code", "microsoft-code"), ("state", query.get("state", ""))])
    if host == "login.microsoftonline.com" and method == "POST" and path.endswith("/oauth2/v2.0/token"):
        if form.get("grant_type") == "authorization_code":
            if form.get("code") != "microsoft-code":
                return json_answer(400, {"error": "invalid_grant", "error_description": "AADSTS70008: expired"})
            return json_answer(200, {"token_type": "Bearer", "scope": "openid profile email User.Read Mail.Send",
                                     "expires_in": 3600, "access_token": "ms-access-%d" % n,
                                     "refresh_token": "ms-refresh-1"})
        if form.get("grant_type") == "refresh_token":
            return json_answer(200, {"token_type": "Bearer", "expires_in": 3600, "access_token": "ms-access-%d" % n})
        return json_answer(400, {"error": "unsupported_grant_type"})
    if host == "graph.microsoft.com" and method == "GET" and path == "/v1.0/me":
        if not bearer_ok(headers, "Bearer ms-access-"):
            return unauthorized()
        return json_answer(200, {"id": "ms-user-1", "displayName": "Morgan Sender", "mail": "Morgan@Example.com",
                                 "userPrincipalName": "morgan@example.onmicrosoft.com"})
    if host == "graph.microsoft.com" and method == "POST" and path == "/v1.0/me/sendMail":
        if not bearer_ok(headers, "Bearer ms-access-"):
            return unauthorized()
        return 202, {"request-id": "request-%d" % n}, b""
    return None


def zoho(method, host, path, query, headers, form):
    n = STATE.next_number()
    if host in ZOHO_ACCOUNTS and method == "GET" and path == "/oauth/v2/auth":
        return redirect_to(query["redirect_uri"], [("state", query.get("state", "")), ("code", "zoho-code"),
                                                   ("location", ZOHO_ACCOUNTS[host]),
                                                   ("accounts-server", "https://" + host)])
    if host in ZOHO_ACCOUNTS and method == "POST" and path == "/oauth/v2/token":
        if form.get("grant_type") == "authorization_code":
            if form.get("code") != "zoho-code":
                return json_answer(200, {"error": "invalid_code"})
            return json_answer(200, {"access_token": "zoho-access-%d" % n, "refresh_token": "zoho-refresh-1",
                                     "scope": "ZohoMail.accounts.READ,ZohoMail.messages.CREATE",
                                     "api_domain": "https://www.zohoapis.com", "token_type": "Bearer",
                                     "expires_in": 3600})
        if form.get("grant_type") == "refresh_token":
            return json_answer(200, {"access_token": "zoho-access-%d" % n, "api_domain": "https://www.zohoapis.com",
                                     "token_type": "Bearer", "expires_in": 3600})
        return json_answer(200, {"error": "invalid_client"})
    if host in ZOHO_MAIL:
        if not bearer_ok(headers, "Zoho-oauthtoken zoho-access-"):
            return json_answer(401, {"data": {"errorCode": "INVALID_OAUTHTOKEN"}, "status": {"code": 401}})
        if method == "GET" and path == "/api/accounts":
            return json_answer(200, {"status": {"code": 200, "description": "success"}, "data": [
                {"accountId": "zoho-account-1", "primaryEmailAddress": "Zed@Example.com",
                 "mailboxAddress": "zed@example.com", "displayName": "Zed Sender", "enabled": True,
                 "type": "ZOHO_ACCOUNT"}]})
        parts = path.split("/")
        if method == "POST" and len(parts) == 6 and parts[1:3] == ["api", "accounts"] and \
                parts[4:] == ["messages", "attachments"]:
            return json_answer(200, {"status": {"code": 200}, "data": {
                "storeName": "store-%d" % n, "attachmentPath": "/attachments/%d" % n,
                "attachmentName": query.get("fileName", "")}})
        if method == "POST" and len(parts) == 5 and parts[1:3] == ["api", "accounts"] and parts[4] == "messages":
            return json_answer(200, {"status": {"code": 200, "description": "success"},
                                     "data": {"messageId": "zoho-message-%d" % n}})
    return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ProviderFake"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.serve("GET")

    def do_POST(self):
        self.serve("POST")

    def do_PUT(self):
        self.serve("PUT")

    def answer(self, status, headers, body):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def serve(self, method):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        host = (self.headers.get("Host") or "").split(":")[0].lower()
        split = urllib.parse.urlsplit(self.path)
        path, raw_query = split.path, split.query
        if path.startswith("/__control/") and host in ("127.0.0.1", "localhost"):
            return self.control(method, path, body)

        headers = {name.lower(): value for name, value in self.headers.items()}
        with STATE.lock:
            STATE.requests.append({"method": method, "host": host, "path": path, "query": raw_query,
                                   "headers": headers, "body_base64": base64.b64encode(body).decode(),
                                   "peer_port": self.client_address[1]})
        queued = STATE.take_queued(method, host, path)
        if queued is not None:
            if queued.get("action") == "close":
                self.close_connection = True
                self.connection.close()
                return
            if queued.get("action") == "truncate":
                self.send_response(queued.get("status", 200))
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", "100")
                self.end_headers()
                self.wfile.write(b'{"id": "cut')
                self.wfile.flush()
                self.close_connection = True
                self.connection.close()
                return
            if "json" in queued:
                data = json.dumps(queued["json"]).encode()
            elif "body_base64" in queued:
                data = base64.b64decode(queued["body_base64"])
            else:
                data = queued.get("body", "").encode()
            extra = dict(queued.get("headers", {}))
            if "json" in queued:
                extra.setdefault("Content-Type", "application/json")
            return self.answer(queued.get("status", 200), extra, data)

        query = dict(urllib.parse.parse_qsl(raw_query, keep_blank_values=True))
        form = {}
        if headers.get("content-type", "").startswith("application/x-www-form-urlencoded"):
            form = dict(urllib.parse.parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True))
        for provider in (google, microsoft, zoho):
            result = provider(method, host, path, query, headers, form)
            if result is not None:
                return self.answer(*result)
        status, extra, data = json_answer(404, {"error": "no such route", "host": host, "path": path})
        self.answer(status, extra, data)

    def control(self, method, path, body):
        if method == "POST" and path == "/__control/reset":
            STATE.reset()
            return self.answer(*json_answer(200, {}))
        if method == "POST" and path == "/__control/queue":
            items = json.loads(body or b"[]")
            with STATE.lock:
                STATE.queued.extend(items if isinstance(items, list) else [items])
            return self.answer(*json_answer(200, {}))
        if method == "GET" and path == "/__control/requests":
            with STATE.lock:
                records = list(STATE.requests)
            return self.answer(*json_answer(200, {"requests": records}))
        return self.answer(*json_answer(404, {"error": "no such control"}))


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, context):
        super().__init__(address, Handler)
        self.context = context

    def finish_request(self, request, client_address):
        # The TLS handshake runs on the request's own thread, so a slow client cannot hold the others.
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        except (ssl.SSLError, OSError):
            pass
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        pass


def watch_owner(pid):
    while True:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            os._exit(0)
        except PermissionError:
            pass
        time.sleep(0.5)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--ports-file", required=True)
    parser.add_argument("--owner-pid", type=int, default=0)
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    context.set_alpn_protocols(["http/1.1"])
    server = Server(("127.0.0.1", 0), context)
    port = server.server_address[1]
    if args.owner_pid:
        threading.Thread(target=watch_owner, args=(args.owner_pid,), daemon=True).start()
    temporary = args.ports_file + ".tmp"
    with open(temporary, "w") as f:
        f.write("PROVIDER_FAKE_PORT=%d\n" % port)
    os.rename(temporary, args.ports_file)
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
