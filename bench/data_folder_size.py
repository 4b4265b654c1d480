"""The data folder's size with a large sent campaign, and after it is deleted, in the real window.

Each run starts from a fresh profile that has been started once, then:
  1. sends (in the application's own stores, as a run saves its report: once prepared and after
     every batch of 1,000) a campaign of 50,000 recipients whose personalised messages carry about
     10 KB of HTML each, and quits;
  2. starts again (measured once more: the start folds the database's write-ahead log into it),
     starts again and deletes the campaign as the Campaigns page does, and quits;
  3. starts once more (the start compacts the database files) and quits.
The data folder is measured with `du` before the campaign and after each step. Printed per run and
as min / median / max of the runs: the bytes per recipient the sent campaign added, the sizes,
and the longest gap of the page's thread while the campaign was deleted.

Run: tests/e2e/run build/test/core/velmora bench/data_folder_size.py [RECIPIENTS] [RUNS]
"""
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from harness import App, call_test_page, wait_until

RECIPIENTS = int(sys.argv[1]) if len(sys.argv) > 1 else 50000
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 3


def du(folder):
    """The folder's disk use in bytes, as `du` counts it."""
    return int(subprocess.run(["du", "-s", "--block-size=1", folder], capture_output=True, text=True, check=True).stdout.split()[0])


def started(home, page=None):
    app = App(home)
    app.driver.set_script_timeout(3600)
    wait_until(lambda: app.driver.execute_script(
        "return document.readyState === 'complete' && !!document.querySelector('#root > *')"), 120, "the application page")
    if page:
        # The start page finishes its own start-up first: a page left while its database work is
        # under way can leave the web view's later transactions unanswered.
        time.sleep(20)
        app.open_page(page)
        wait_until(lambda: app.driver.execute_script("return document.body.dataset.ready === 'true'"), 60, "the delivery page")
    return app


def one_run():
    home = tempfile.mkdtemp(prefix="velmora-bench-size-")
    try:
        started(home).quit()
        before = du(home)
        app = started(home, "testpages/delivery.html")
        try:
            sent = call_test_page(app, "seedSentCampaign", RECIPIENTS, 1000)
        finally:
            app.quit()
        after_campaign = du(home)
        started(home).quit()
        after_campaign_restarted = du(home)
        app = started(home, "testpages/delivery.html")
        try:
            removed = call_test_page(app, "removeCampaign", sent["campaignId"])
        finally:
            app.quit()
        if removed["left"]:
            raise SystemExit("the campaign was still there after its deletion")
        after_delete = du(home)
        started(home).quit()
        after_compaction = du(home)
        return {
            "before": before,
            "after_campaign": after_campaign,
            "after_campaign_restarted": after_campaign_restarted,
            "after_delete": after_delete,
            "after_compaction": after_compaction,
            "per_recipient": (after_campaign - before) / RECIPIENTS,
            "per_recipient_restarted": (after_campaign_restarted - before) / RECIPIENTS,
            "send_s": sent["ms"] / 1000.0,
            "saves": sent["saves"],
            "delete_ms": removed["ms"],
            "delete_gap_ms": removed["maxGapMs"],
        }
    finally:
        shutil.rmtree(home, ignore_errors=True)


def spread(values, scale=1.0, digits=1):
    values = [v / scale for v in values]
    form = "%%.%df" % digits
    return " / ".join(form % v for v in (min(values), statistics.median(values), max(values)))


runs = []
for number in range(RUNS):
    run = one_run()
    runs.append(run)
    print("run %d: %.0f bytes per recipient (%.0f after the next start); du before %.1f MB, after the campaign %.1f MB, after its deletion %.1f MB,"
          " after the next start %.1f MB (%.1f MB over before); sent in %.0f s with %d saves; deletion %.0f ms, longest gap %.0f ms"
          % (number + 1, run["per_recipient"], run["per_recipient_restarted"], run["before"] / 1e6, run["after_campaign"] / 1e6, run["after_delete"] / 1e6,
             run["after_compaction"] / 1e6, (run["after_compaction"] - run["before"]) / 1e6, run["send_s"], run["saves"],
             run["delete_ms"], run["delete_gap_ms"]), flush=True)

print("%d recipients, min / median / max of %d runs:" % (RECIPIENTS, len(runs)))
print("  bytes per recipient in the data folder after the sent campaign: %s" % spread([r["per_recipient"] for r in runs], digits=0))
print("  the same after the next start:                                 %s" % spread([r["per_recipient_restarted"] for r in runs], digits=0))
print("  du before the campaign:                   %s MB" % spread([r["before"] for r in runs], 1e6))
print("  du after the sent campaign:               %s MB" % spread([r["after_campaign"] for r in runs], 1e6))
print("  du after its deletion:                    %s MB" % spread([r["after_delete"] for r in runs], 1e6))
print("  du after the next start (compaction):     %s MB" % spread([r["after_compaction"] for r in runs], 1e6))
print("  after compaction over before:             %s MB" % spread([r["after_compaction"] - r["before"] for r in runs], 1e6, 2))
print("  longest gap of the page while deleting:   %s ms" % spread([r["delete_gap_ms"] for r in runs], digits=0))
