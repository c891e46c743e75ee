/*
 * Runs a report task as a scheduled job through its stages, from waiting or delayed to requesting,
 * downloading, ingesting and completed. Each run advances one stage, saves the task and asks to
 * run again kStageMs later. Simulated platform calls take their outcome from the fault settings. A
 * failed call counts a failure and retries with doubling delays until kMaxFailures is reached.
 * Both completion and the final failure notify the requester.
 */
#include "api/report_queue.hpp"

#include "sim/notification_sink.hpp"
#include "sim/scheduler.hpp"
#include "store/ads_store.hpp"
#include "store/fault_settings.hpp"

namespace talvex::api::reports {
namespace {

namespace rs = store::reports;

struct Outcome {
  store::PlatformOutcome kind = store::PlatformOutcome::Confirmed;
  bool applied = true;
  std::string message;
};

// With no fault settings attached, every call is confirmed and applied.
Outcome platform_call(const sim::JobContext &job, const char *operation) {
  if (!job.links.faults)
    return {};
  const auto d = job.links.faults->decide(operation);
  return {d.outcome, d.applied, d.message};
}

void notify(const sim::JobContext &job, const rs::Task &t) {
  if (!job.links.notifier || !t.requested_by)
    return;
  sim::NotificationInput n;
  const bool ok = t.status == "completed";
  n.title = ok ? "Report ready" : "Report failed";
  // For example, "<kind> <from> – <to>" on success, and the failure adds ": " and the stored
  // error.
  n.body = t.kind + " " + t.from + " – " + t.to + (ok ? "" : ": " + t.error.value_or(""));
  n.type = "ads.report";
  n.severity = ok ? "" : "warning";
  n.data = {{"taskId", std::to_string(t.id)},
            {"accountId", std::to_string(t.account_id)},
            {"reportKind", t.kind},
            {"status", t.status}};
  job.links.notifier->notify_user(t.enterprise_id, *t.requested_by, n);
}

// One failed attempt: a later try, or the end after the third.
sim::JobResult failed_attempt(sim::JobContext &job, rs::Task &t, std::string why) {
  // With failures at 1 the retry waits 2×kStageMs, and at 2 it waits 4×kStageMs.
  t.failures += 1;
  t.error = std::move(why);
  t.updated_at = store::now_ms();
  const bool gave_up = t.failures >= kMaxFailures;
  t.status = gave_up ? "failed" : "delayed";
  // Clearing the stage sends the next run through the waiting/delayed branch, which picks the
  // stage again.
  t.stage.reset();
  job.db.write([&](store::Connection &c) { rs::save_task(c, t); });
  if (gave_up) {
    notify(job, t);
    return sim::JobResult::done(Json{{"status", "failed"}});
  }
  return sim::JobResult::retry_at(job.now + kStageMs * (1LL << t.failures));
}

std::string why(const Outcome &o, const char *what) {
  // Only a rejection is described as rate limiting; any other outcome that is not confirmed reads
  // as no answer.
  if (o.kind == store::PlatformOutcome::Rejected)
    return std::string("Amazon refused the ") + what + " (rate limited)" +
           (o.message.empty() ? "" : ": " + o.message);
  return std::string("No answer from Amazon to the ") + what;
}

sim::JobResult advance(sim::JobContext &job, rs::Task t) {
  auto save = [&] {
    t.updated_at = store::now_ms();
    job.db.write([&](store::Connection &c) { rs::save_task(c, t); });
  };
  if (t.status == "waiting" || t.status == "delayed") {
    t.status = "active";
    // A known report id whose request was answered resumes at downloading, so a failed download
    // retries only the download. An id left by an unanswered request goes back to requesting.
    t.stage = t.platform_report_id && !t.request_unknown ? "downloading" : "requesting";
    save();
    return sim::JobResult::retry_at(job.now + kStageMs);
  }
  if (t.status != "active")
    return sim::JobResult::done();

  if (t.stage == "requesting") {
    // After an unanswered request, Amazon is asked first: a report it did create is used, never
    // requested twice.
    if (t.request_unknown && t.platform_report_id) {
      // An unanswered request that did take effect has left an id here, so this attempt reuses it
      // without calling the platform.
      t.request_unknown = false;
    } else {
      t.request_unknown = false;
      t.platform_report_id.reset();
      const Outcome o = platform_call(job, "report.request");
      if (o.kind != store::PlatformOutcome::Confirmed) {
        if (o.kind == store::PlatformOutcome::Unknown) {
          t.request_unknown = true;
          // When an unanswered request was not applied, no id is kept, and the next attempt calls
          // the platform again.
          if (o.applied)
            t.platform_report_id = "amzn-report-" + std::to_string(t.id);
        }
        return failed_attempt(job, t, why(o, "report request"));
      }
      t.platform_report_id = "amzn-report-" + std::to_string(t.id);
    }
    t.stage = "downloading";
    save();
    return sim::JobResult::retry_at(job.now + kStageMs);
  }
  if (t.stage == "downloading") {
    const Outcome o = platform_call(job, "report.download");
    if (o.kind != store::PlatformOutcome::Confirmed)
      return failed_attempt(job, t, why(o, "report download"));
    t.stage = "ingesting";
    save();
    return sim::JobResult::retry_at(job.now + kStageMs);
  }
  // Ingesting: the downloaded days become answerable, in one transaction with the task's end.
  t.status = "completed";
  t.stage = "ready";
  t.error.reset();
  t.updated_at = store::now_ms();
  // Ingest marking and the completed task commit together, so the days never become answerable
  // while the task still looks unfinished.
  job.db.write([&](store::Connection &c) {
    rs::mark_ingested(c, t.account_id, t.kind, t.from, t.to);
    rs::save_task(c, t);
  });
  notify(job, t);
  return sim::JobResult::done(Json{{"status", "completed"}});
}

const sim::JobHandlerRegistrar task_job(kTaskJob, [](sim::JobContext &job) {
  // The payload holds only the task id; a missing task ends the job quietly.
  const std::int64_t id = job.payload.value("taskId", std::int64_t{0});
  auto t = job.db.read([&](store::Connection &c) { return rs::find_task(c, id); });
  if (!t)
    return sim::JobResult::done();
  return advance(job, std::move(*t));
});

} // namespace

void schedule_task(store::Connection &c, std::int64_t task_id, std::int64_t due_at) {
  sim::enqueue_job(c, {.kind = kTaskJob,
                       .payload = Json{{"taskId", task_id}},
                       .due_at = due_at,
                       .max_attempts = 5});
}

// Ids go out as strings. The stage and error fields appear only when set.
Json task_json(const rs::Task &t, bool queue_unavailable) {
  Json j{{"id", std::to_string(t.id)},
         {"accountId", std::to_string(t.account_id)},
         {"reportKind", t.kind},
         {"from", t.from},
         {"to", t.to},
         {"dimension", t.dimension},
         {"granularity", t.granularity},
         {"status", t.status},
         {"createdAt", store::iso8601(t.created_at)},
         {"updatedAt", store::iso8601(t.updated_at)},
         {"queueUnavailable", queue_unavailable}};
  if (t.stage)
    j["stage"] = *t.stage;
  if (t.error)
    j["error"] = *t.error;
  return j;
}

} // namespace talvex::api::reports
