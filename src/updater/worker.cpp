/*
 * Hands a pair of closures to GLib as one GTask: the first runs on a pool thread, and the task's
 * completion callback runs the second.
 */
#include "updater/worker.h"

#include <gio/gio.h>

namespace vellum_quills::updater {
namespace {

struct Job {
    std::function<void()> work;
    std::function<void()> done;
};

void run_job(GTask* task, gpointer, gpointer data, GCancellable*) {
    static_cast<Job*>(data)->work();
    g_task_return_boolean(task, TRUE);
}

void job_done(GObject*, GAsyncResult* result, gpointer) {
    auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
    job->done();
}

void free_job(gpointer data) { delete static_cast<Job*>(data); }

}  // namespace

void run_on_worker(std::function<void()> work, std::function<void()> done) {
    GTask* task = g_task_new(nullptr, nullptr, job_done, nullptr);
    // The task owns the job and frees it through `free_job`, so both closures outlive `done`.
    g_task_set_task_data(task, new Job{std::move(work), std::move(done)}, free_job);
    g_task_run_in_thread(task, run_job);
    // GLib holds its own reference until completion.
    g_object_unref(task);
}

}  // namespace vellum_quills::updater
