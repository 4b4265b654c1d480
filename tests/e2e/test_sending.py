"""The sending service sends through the real core to a loopback SMTP server, and classifies
what the server refuses."""
import glob
import json
import os
import uuid

from selenium.webdriver.support.ui import WebDriverWait

from harness import CALL, AppTestCase, start_smtp_peer

PEER_USER = "sender@velmora.test"
PEER_PASSWORD = "correct horse battery"

INVOKE = """
const [cmd, args, done] = arguments;
window.webkit.messageHandlers.velmora.postMessage({cmd, args})
  .then(value => done({ok: true, value}), error => done({ok: false, error: String(error && error.message || error)}));
"""


def smtp_sender(email, port, security, username=PEER_USER):
    return {
        "name": email.split("@")[0].title(),
        "email": email,
        "provider": "smtp",
        "dailyLimit": 100,
        "smtpEnabled": True,
        "imapEnabled": False,
        "warmupEnabled": False,
        "smtpHost": "127.0.0.1",
        "smtpPort": port,
        "smtpUsername": username,
        "smtpSecurity": security,
        "smtpVerified": True,
        "signature": "",
        "color": "#6F1D1B",
    }


class SendingTest(AppTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.peer_dir, cls.peer = start_smtp_peer(cls)
        cls.start()
        cls.app.open_page("testpages/sending.html")
        WebDriverWait(cls.app.driver, 20).until(
            lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))

    def call(self, name, *args):
        answer = self.app.driver.execute_async_script(CALL, name, list(args))
        self.assertTrue(answer["ok"], answer)
        return answer["value"]

    def port(self, listener):
        return int(self.peer["SMTP_%s_PORT" % listener.upper()])

    def delivered_to(self, address):
        """The messages the peer accepted for `address`, as {envelope, raw} pairs."""
        found = []
        for path in sorted(glob.glob(os.path.join(self.peer["SMTP_STATE_DIR"], "mail", "*.json"))):
            with open(path) as f:
                envelope = json.load(f)
            if address in envelope["rcptTos"]:
                with open(path[:-5] + ".eml", "rb") as f:
                    found.append((envelope, f.read()))
        return found

    def unique(self, local):
        return "%s-%s@example.com" % (local, uuid.uuid4().hex[:8])

    def test_a_saved_sender_delivers_through_starttls(self):
        self.call("addSmtpSender", smtp_sender("Sales.Team@velmora.test", self.port("starttls"), "startTls"))
        saved = self.call("saveCredential", " Sales.Team@Velmora.test ", PEER_PASSWORD)
        self.assertTrue(saved["ok"], saved)
        self.assertTrue(saved["value"]["credentialExists"])
        self.assertEqual(self.call("readiness", "sales.team@velmora.test")["code"], "ready")
        verified = self.call("verify", "sales.team@velmora.test")
        self.assertEqual(verified["message"], "The SMTP sender is configured and has a saved credential.")

        to = self.unique("ann")
        result = self.call("send", {"from": "sales.team@velmora.test", "toEmail": to, "subject": "Quarterly note",
                                    "plainText": "Hello Ann", "html": "<p>Hello <b>Ann</b></p>"})
        self.assertTrue(result["success"], result)
        self.assertEqual(result["message"], "Email accepted by the SMTP server.")
        self.assertTrue(result["serverResponse"].startswith("250 2.0.0 Ok: queued as VT"), result)
        self.assertNotIn("errorType", result)
        self.assertNotIn("providerMessageId", result)

        delivered = self.delivered_to(to)
        self.assertEqual(len(delivered), 1)
        envelope, raw = delivered[0]
        self.assertEqual(envelope["listener"], "starttls")
        self.assertEqual(envelope["mailFrom"], "sales.team@velmora.test")
        self.assertIn(b"Subject: Quarterly note", raw)
        self.assertIn(b"Reply-To: sales.team@velmora.test", raw)

    def test_a_wrong_password_comes_back_as_authentication(self):
        # Logs in as the peer's user with a password the peer refuses.
        self.call("addSmtpSender", smtp_sender("mistyped@velmora.test", self.port("implicit"), "implicitTls"))
        self.assertTrue(self.call("saveCredential", "mistyped@velmora.test", "not the password")["ok"])
        to = self.unique("ravi")
        result = self.call("send", {"from": "mistyped@velmora.test", "toEmail": to, "subject": "Hello",
                                    "plainText": "Hi"})
        self.assertFalse(result["success"], result)
        self.assertEqual(result["errorType"], "authentication", result)
        self.assertIn("535 5.7.8", result["message"])
        self.assertNotIn("serverResponse", result)
        self.assertEqual(self.delivered_to(to), [])

    def test_a_refused_recipient_comes_back_as_recipient(self):
        self.call("addSmtpSender", smtp_sender("bounces@velmora.test", self.port("starttls"), "startTls"))
        self.assertTrue(self.call("saveCredential", "bounces@velmora.test", PEER_PASSWORD)["ok"])
        to = self.unique("reject")
        result = self.call("send", {"from": "bounces@velmora.test", "toEmail": to, "subject": "Hello", "plainText": "Hi"})
        self.assertFalse(result["success"], result)
        self.assertEqual(result["errorType"], "recipient", result)
        self.assertIn("550 5.1.1 <%s>" % to, result["message"])

    def test_a_sender_without_a_stored_password(self):
        self.call("addSmtpSender", smtp_sender("forgotten@velmora.test", self.port("starttls"), "startTls"))
        removed = self.call("removeCredential", "forgotten@velmora.test")
        self.assertTrue(removed["ok"], removed)
        self.assertFalse(removed["value"]["credentialExists"])
        verified = self.call("verify", "forgotten@velmora.test")
        self.assertEqual(verified, {"success": False,
                                    "message": "No secure SMTP credential is stored for the selected Sender Account."})
        result = self.call("send", {"from": "forgotten@velmora.test", "toEmail": self.unique("x"), "subject": "Hello",
                                    "plainText": "Hi"})
        self.assertEqual(result, {"success": False, "errorType": "authentication",
                                  "message": "No saved SMTP credential was found for this sender account."})

    def test_typed_settings_are_checked_before_and_by_the_core(self):
        settings = {"host": " 127.0.0.1 ", "port": self.port("starttls"), "username": PEER_USER,
                    "password": PEER_PASSWORD, "security": "startTls", "timeoutSeconds": 500}
        tested = self.call("testConnection", settings)
        self.assertEqual(tested, {"ok": True, "value": {"success": True, "message": "SMTP connection established successfully.",
                                                        "serverResponse": None}})
        remote = self.call("testConnection", dict(settings, host="smtp.example.com", security="none"))
        self.assertEqual(remote, {"ok": False, "error": "Unencrypted SMTP is allowed only for a local SMTP server."})
        wrong = self.call("testConnection", dict(settings, password="nope"))
        self.assertFalse(wrong["ok"])
        self.assertTrue(wrong["error"].startswith("SMTP connection test failed: "), wrong)
        self.assertIn("535 5.7.8", wrong["error"])

    def test_a_provider_send_passes_the_core_text_on(self):
        self.call("addOAuthSender", {"name": "Google Sales", "email": "google.sales@example.com", "provider": "gmail",
                                     "providerAccountId": "google-1", "scopes": ["mail.send"],
                                     "connectedAt": "2025-01-01T00:00:00Z", "configurationSource": "velmora"})
        message = {"fromName": "Google Sales", "fromEmail": "google.sales@example.com", "toEmail": "ann@example.com",
                   "replyToEmail": "google.sales@example.com", "subject": "Hello", "plainText": "Hi"}
        direct = self.app.driver.execute_async_script(
            INVOKE, "send_google_oauth_email", {"accountKey": "google.sales@example.com", "input": message})
        self.assertFalse(direct["ok"], direct)  # no Google credential is stored in this run
        result = self.call("send", {"from": "google.sales@example.com", "toEmail": "ann@example.com", "subject": "Hello",
                                    "plainText": "Hi"})
        self.assertFalse(result["success"])
        self.assertEqual(result["message"], direct["error"])
        self.assertIn("errorType", result)
